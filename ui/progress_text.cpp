/*
 * Builds the progress view's texts from a runner report. LinesFor is the entry point: it always
 * fills the bar's permille. A stage report (no bytes) gets its count line from StageLine. A byte
 * report gets a done-of-total line, plus a speed and time-left line once some bytes and time have
 * passed.
 */
#include "ui/progress_text.h"

#include "engine/piece_naming.h"
#include "platform/name_text.h"
#include "texts/quantities.h"

namespace window_rules {
namespace {

int permilleOf(std::int64_t done, std::int64_t total) {
    // No total, or nothing done, gives an empty bar.
    if (total <= 0 || done <= 0)
        return 0;
    // The bar is capped at 1000; for example, 1,500 done of 3,000 gives 1,500,000 / 3,000 = 500.
    return done >= total ? 1000 : static_cast<int>(done * 1000 / total);
}

} // namespace

std::string DoingLine(const texts::TextColumn& column, bool join, const std::string& path) {
    return texts::FillIn(join ? column.ProgressJoining : column.ProgressSplitting,
                         {platform::NameToUtf8(engine::ExtractFileName(path))});
}

std::string StageLine(const texts::TextColumn& column, engine::Stage stage, std::int64_t done,
                      std::int64_t total) {
    // WaitingForOther has no numbers, and RemovingWritten leaves the switch for the removal line
    // after it.
    switch (stage) {
    case engine::Stage::CheckingPieces:
        return texts::FillIn(column.ProgressChecking, {texts::GroupedNumber(done)});
    case engine::Stage::PlacingPieces:
        return texts::FillIn(column.ProgressPlacing,
                             {texts::GroupedNumber(done), texts::GroupedNumber(total)});
    case engine::Stage::WaitingForOther:
        return column.ProgressWaiting;
    case engine::Stage::RemovingWritten:
        break;
    }
    return texts::FillIn(column.ProgressRemoving,
                         {texts::GroupedNumber(done), texts::GroupedNumber(total)});
}

ProgressLines LinesFor(const texts::TextColumn& column, const std::string& doing,
                       const ActionProgress& progress, std::int64_t elapsedMs) {
    ProgressLines lines;
    lines.doing = doing;
    lines.permille = permilleOf(progress.done, progress.total);
    // A stage report returns after its count line, leaving the rate empty.
    if (!progress.bytes) {
        lines.amount = StageLine(column, progress.stage, progress.done, progress.total);
        return lines;
    }
    lines.amount = texts::FillIn(column.ProgressBytes, {texts::DataSize(column, progress.done),
                                                        texts::DataSize(column, progress.total)});
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    // The rate waits for bytes and elapsed time; for example, 3,000,000 of 7,000,000 bytes in
    // 2,000 ms gives 1,500,000 B/s, and 4,000,000 / 1,500,000 + 0.5 = 3.17 truncates to 3 seconds
    // left.
    if (progress.done > 0 && seconds > 0) {
        const double speed = static_cast<double>(progress.done) / seconds;
        const auto left = static_cast<std::int64_t>(
            static_cast<double>(progress.total - progress.done) / speed + 0.5);
        lines.rate = texts::FillIn(column.ProgressSpeed,
                                   {texts::DataSize(column, static_cast<std::int64_t>(speed))}) +
                     "    " + texts::FillIn(column.ProgressTimeLeft, {texts::Duration(left)});
    }
    return lines;
}

} // namespace window_rules
