#pragma once
// The About box: name, version, the maker's links and a photograph that Alt+Home reveals.

#include "ui_AboutBox.h"

#include <QDialog>

class TAboutBox : public QDialog, public Ui::AboutBox {
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    void Label9MouseMove();
    void Label6MouseMove();
    void FormMouseMove();
    void Label9Click();
    void Label6Click();
    // The picture keys, seen before the focused control sees them.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isMine(QObject* object) const;
    QObject* firstKeyReceiver();
    void setLinkColour(QLabel* link, const QColor& colour);
};
