#pragma once
// The progress window of a long action: what is done, bytes of the total, speed and time left,
// and Cancel (the button, Escape or the close box); the lines are the window rules'. While the
// action puts its pieces in place, or removes what it wrote, it says so with a count and cannot
// be cancelled; while it removes, it cannot be closed either.

#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/progress_state.h"

#include <QProgressDialog>
#include <cstdint>
#include <functional>

class ProgressWindow : public QProgressDialog {
public:
    // `doing` is the first line ("Splitting movie.avi"), cut in the middle to the window's width
    // and whole in its tooltip; `onCancel` runs once, on the first request to cancel.
    ProgressWindow(QWidget* parent, const texts::TextColumn& texts, QString doing,
                   std::function<void()> onCancel);

    // What the action reported last, `elapsedMs` into it.
    void Show(const window_rules::ActionProgress& progress, std::int64_t elapsedMs);
    bool CleaningUp() const { return state_.CleaningUp(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override; // Escape

private:
    void askToCancel();
    void showView(const window_rules::ProgressState::View& view);
    void setLines(const QStringList& lines);
    QString doingToFit() const;
    void disableCancel();

    window_rules::ProgressState state_;
    QString doing_;
    QStringList lines_; // as shown, the first one whole
    std::function<void()> onCancel_;
};
