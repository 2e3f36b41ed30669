#pragma once
// The message of a language column that reports an action's outcome.

#include "engine/join.h"
#include "engine/outcomes.h"
#include "engine/split.h"
#include "texts/texts.h"

namespace texts {

const char* MessageFor(const TextColumn& column, engine::SplitOutcome outcome);
const char* MessageFor(const TextColumn& column, engine::JoinOutcome outcome);
// The message with the report's piece name and byte counts filled in.
std::string MessageFor(const TextColumn& column, const engine::SplitReport& report);
std::string MessageFor(const TextColumn& column, const engine::JoinReport& report);

} // namespace texts
