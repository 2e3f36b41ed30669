#include "ui/progress_state.h"

#include "ui/progress_text.h"

namespace window_rules {

ProgressState::ProgressState(const texts::TextColumn& column, std::string doing)
    : column_(column), doing_(std::move(doing)) {}

std::optional<ProgressState::View> ProgressState::Report(const ActionProgress& progress,
                                                         std::int64_t elapsedMs) {
    const bool stage = !progress.bytes;
    if (stage && progress.stage == engine::Stage::RemovingWritten)
        cleaningUp_ = true; // from here on nothing may stop the clean-up
    else if (stage && progress.stage == engine::Stage::PlacingPieces)
        placing_ = true; // the set is written and takes its names: nothing is left to cancel
    else if (cancelAsked_ || cleaningUp_)
        return std::nullopt; // "Cancelling..." until the action ends or cleans up
    const ProgressLines lines = LinesFor(column_, doing_, progress, elapsedMs);
    return View{lines.amount, lines.rate, lines.permille,
                !(cancelAsked_ || cleaningUp_ || placing_)};
}

std::optional<ProgressState::View> ProgressState::AskToCancel() {
    if (cancelAsked_ || cleaningUp_ || placing_)
        return std::nullopt;
    cancelAsked_ = true;
    return View{column_.ProgressCancelling, {}, std::nullopt, false};
}

} // namespace window_rules
