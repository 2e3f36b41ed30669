#pragma once

#include "engine/outcomes.h"
#include "engine/path_rules.h"

#include <cstdint>
#include <string>

namespace engine {

// A piece this large does not fit the 32-bit piece length.
inline constexpr std::int64_t JoinPieceLimit = std::int64_t{1} << 31;

struct JoinReport {
    JoinOutcome outcome = JoinOutcome::JoinDone;
    std::int64_t pieceCount = 0; // pieces appended by a successful join
    std::int64_t bytes = 0;      // bytes written by a successful join
};

struct JoinOptions {
    Progress progress;
    PathRules rules = PathRules::native();
    bool kernelCopy = true; // false: always the buffered copy
};

// Appends the chain of pieces that starts at `firstPiece` into `outputPath`. A regular output is
// written beside its place and moved there only when complete.
JoinReport JoinFiles(const std::string& firstPiece, const std::string& outputPath,
                     const JoinOptions& options = {});

} // namespace engine
