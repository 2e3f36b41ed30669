#pragma once
// The message of a language column that reports an action's outcome.

#include "engine/outcomes.h"
#include "ui/texts/texts.h"

namespace texts {

const char* MessageFor(const TextColumn& column, engine::SplitOutcome outcome);
const char* MessageFor(const TextColumn& column, engine::JoinOutcome outcome);

} // namespace texts
