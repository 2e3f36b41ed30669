#pragma once
// The split and the join as an action runner's work, the same for every window: the engine's
// action with the runner's stop request and progress, its report written where the window reads
// it once the work has ended.

#include "engine/join.h"
#include "engine/split.h"
#include "ui/action_runner.h"

#include <string>

namespace window_rules {

ActionRunner::Work SplitWork(std::string source, std::string sizeText, engine::SplitReport& report);
ActionRunner::Work JoinWork(std::string firstPiece, std::string output, engine::JoinReport& report);

} // namespace window_rules
