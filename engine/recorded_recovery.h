#pragma once
// The recovery files a set's record lists, checked against it: the record holds their hashes so
// that a damaged one is known as such.

#include "engine/path_rules.h"
#include "engine/stop_request.h"

#include <string>
#include <vector>

namespace engine {

// The names of the recovery files that the record beside `firstPiece` (a set's entry point)
// lists and that are missing or do not hash as it says. Nothing when there is no readable record.
std::vector<std::string> RecoveryFilesNotAsRecorded(const std::string& firstPiece,
                                                    const PathRules& rules = PathRules::native(),
                                                    const StopRequest* stop = nullptr);

} // namespace engine
