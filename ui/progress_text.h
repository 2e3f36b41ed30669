#pragma once
// The progress view's lines, the same in every window: what is done (with the file's name),
// bytes done of the total or the count of a stage, and the speed and time left.

#include "texts/texts.h"
#include "ui/action_runner.h"

#include <cstdint>
#include <string>

namespace window_rules {

struct ProgressLines {
    std::string doing;  // "Splitting movie.avi"
    std::string amount; // "1.5 MB of 3.0 MB", "Checking pieces: 12,345"
    std::string rate;   // "1.5 MB/s    0:02 left"; empty until there is a speed to tell
    int permille = 0;   // of the bar, 0 to 1000
};

// "Splitting movie.avi" / "Joining movie.avi": the file name of `path` (its bytes), shown as the
// window shows names.
std::string DoingLine(const texts::TextColumn& column, bool join, const std::string& path);

// The lines for what the runner reported, `elapsedMs` into the action.
ProgressLines LinesFor(const texts::TextColumn& column, const std::string& doing,
                       const ActionProgress& progress, std::int64_t elapsedMs);

// One stage's count alone: "Removing the pieces written: 12,345 of 108,000".
std::string StageLine(const texts::TextColumn& column, engine::Stage stage, std::int64_t done,
                      std::int64_t total);

} // namespace window_rules
