#pragma once
// The main window: the split page, the join page, the menu bar and the status bar.

#include "platform/qt/open_dialog.h"
#include "ui/image_list.h"
#include "ui/texts/texts.h"
#include "ui_Mainf.h"

#include <QLabel>
#include <QMainWindow>
#include <cstdint>

class TMainf : public QMainWindow, public Ui::Mainf {
public:
    explicit TMainf(QWidget* parent = nullptr);
    ~TMainf() override;

    // The language methods: write one column of the text table into every target.
    void en();
    void cn();

    // Hooks the status bar to the application's hint event.
    void FormCreate();
    void ShowHint();

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void E1Click();
    void English1Click();
    void S1Click();
    void Contents1Click();
    void Feedback1Click();
    void Label8Click();
    void About1Click();

    // The language state: the column last applied (none before the first).
    const texts::TextColumn* Texts = nullptr;
    QString LangCode() const;
    QString AllFilesFilter() const;
    QString FirstPieceFilter() const;

    std::int32_t PieceSize = 0;
    platform::OpenDialog OpenDialog1;
    ImageList ImageList1;
    QLabel* StatusPanel0 = nullptr; // the current hint
    QLabel* StatusPanel1 = nullptr; // the maker's home page

private:
    void applyTexts(const texts::TextColumn& column);
    void buildStatusBar();
    void connectHandlers();
};
