#pragma once
// The progress window of a long action: what is done, bytes of the total, speed and time left,
// and Cancel (the button, Escape or the close box). While the action removes what it wrote it
// says so with a count and cannot be closed.

#include "engine/outcomes.h"
#include "texts/texts.h"

#include <QProgressDialog>
#include <cstdint>
#include <functional>

class ProgressWindow : public QProgressDialog {
public:
    // `doing` is the first line ("Splitting movie.avi"); `onCancel` runs once, on the first
    // request to cancel.
    ProgressWindow(QWidget* parent, const texts::TextColumn& texts, QString doing,
                   std::function<void()> onCancel);

    // Bytes moved of the total, `elapsedMs` into the action.
    void ShowBytes(std::int64_t done, std::int64_t total, qint64 elapsedMs);
    // A stage that moves no bytes: the chain's walk, the placement, or the clean-up.
    void ShowStage(engine::Stage stage, std::int64_t done, std::int64_t total);
    // After a cancel, until the clean-up reports a count.
    void ShowCancelling();
    bool CleaningUp() const { return cleaningUp_; }

    // "Checking pieces: 12,345", "Removing the pieces written: 12,345 of 108,000", "Putting the
    // pieces in place: 12,345 of 30,000".
    static QString StageText(const texts::TextColumn& texts, engine::Stage stage, std::int64_t done,
                             std::int64_t total);
    // m:ss, or h:mm:ss from an hour on.
    static QString FormatTime(qint64 seconds);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape

private:
    void askToCancel();
    void setLines(const QStringList& lines);
    void disableCancel();

    const texts::TextColumn& texts_;
    QString doing_;
    std::function<void()> onCancel_;
    bool cancelAsked_ = false;
    bool cleaningUp_ = false;
    bool placing_ = false;
};
