#pragma once
// The message of a language column that reports an action's outcome.

#include "engine/join.h"
#include "engine/outcomes.h"
#include "engine/split.h"
#include "texts/message.h"
#include "texts/texts.h"

namespace texts {

const char* MessageFor(const TextColumn& column, engine::SplitOutcome outcome);
const char* MessageFor(const TextColumn& column, engine::JoinOutcome outcome);
// The report's message with its arguments: the names of the pieces, folders and files it is
// about, and its counts.
Message MessageOf(const TextColumn& column, const engine::SplitReport& report);
Message MessageOf(const TextColumn& column, const engine::JoinReport& report);
// The same as UTF-8, the names' bytes as they are.
std::string MessageFor(const TextColumn& column, const engine::SplitReport& report);
std::string MessageFor(const TextColumn& column, const engine::JoinReport& report);

} // namespace texts
