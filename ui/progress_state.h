#pragma once
// What a progress view shows and what its Cancel does, the same in every window: each report's
// lines until a cancel is asked, then "Cancelling..." until the clean-up reports its count.
// Cancel is asked once, and is greyed (and asks nothing) from then on, while the pieces are put
// in place and while what was written is removed: nothing can stop the action there.

#include "texts/texts.h"
#include "ui/action_runner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace window_rules {

class ProgressState {
public:
    // `doing` is the view's first line ("Splitting movie.avi"), which stays.
    ProgressState(const texts::TextColumn& column, std::string doing);

    struct View {
        std::string amount;          // "1.5 MB of 3.0 MB", "Cancelling...", a stage's count
        std::string rate;            // speed and time left; empty where there is none
        std::optional<int> permille; // of the bar; nothing: the bar stays as it is
        bool cancelEnabled = true;
    };
    // The view after a report, `elapsedMs` into the action; nothing where it stays as it is (a
    // cancel was asked and the action has not reached its clean-up yet).
    std::optional<View> Report(const ActionProgress& progress, std::int64_t elapsedMs);
    // A request to cancel (the button, Escape, the close box): the view to show when it is
    // passed on to the action; nothing when it is not (asked already, or nothing can stop it).
    std::optional<View> AskToCancel();
    // The clean-up has begun: the view stays until the action has ended.
    bool CleaningUp() const { return cleaningUp_; }

private:
    const texts::TextColumn& column_;
    std::string doing_;
    bool cancelAsked_ = false;
    bool cleaningUp_ = false;
    bool placing_ = false;
};

} // namespace window_rules
