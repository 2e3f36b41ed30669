#pragma once
// A join of a broken set through the recovery files beside it: the set's files as the PAR2 files
// describe them, the lost and damaged ones rebuilt in memory, are written into the output, which
// is checked against the set's record before it takes its name. Nothing of the set is written.

#include "engine/join.h"
#include "engine/set_start.h"

#include <optional>
#include <string>

namespace engine {

// PAR2 files lie beside the set (one of ours, or another tool's volumes), and this build reads
// them.
bool HasRecoveryFiles(const SetStart& set);

// Whether `refusal`, a join's or a check's, says the set itself is broken: lost, damaged or
// unlike its record (what recovery files are for).
bool RefusalOfBrokenSet(const JoinReport& refusal);

// A set without a record, which a join can check by its sizes alone: the refusal the recovery
// files beside it give, where they show a file lost or damaged (PieceUnlikeRecoveryFiles,
// naming it); nothing where they show it whole, or there are none.
std::optional<JoinReport> BrokenByRecoveryFiles(const SetStart& set, const JoinOptions& options);

// Joins `set` into `outputPath` from the recovery files beside it where they describe exactly
// its files and can rebuild what is broken. Otherwise `refusal` as it was, with the shortfall
// where the recovery files fall short.
JoinReport JoinFromRecoveryFiles(const SetStart& set, const std::string& outputPath,
                                 const JoinOptions& options, const JoinReport& refusal);

} // namespace engine
