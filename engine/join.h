#pragma once

#include "engine/outcomes.h"
#include "engine/path_rules.h"
#include "engine/stop_request.h"

#include <cstdint>
#include <string>

namespace engine {

// A piece this large does not fit the 32-bit piece length.
inline constexpr std::int64_t JoinPieceLimit = std::int64_t{1} << 31;

struct JoinReport {
    JoinOutcome outcome = JoinOutcome::JoinDone;
    std::int64_t pieceCount = 0; // pieces appended by a successful join
    std::int64_t bytes = 0;      // bytes written by a successful join
    // JoinSetIncomplete: the missing piece; JoinSetDamaged: the piece, its length and the
    // length the set's shape asks for; OutputPartlyOverwritten: the output. File names only.
    std::string piece;
    std::int64_t pieceBytes = 0;
    std::int64_t expectedBytes = 0;
    std::int64_t recordCount = 0; // RecordPieceMissing: the pieces the record lists
    std::string keptAs;           // OutputPartlyOverwritten: where the joined file is kept
};

struct JoinOptions {
    Progress progress;
    StageProgress stage; // the count of pieces looked at while the chain is walked
    PathRules rules = PathRules::native();
    bool kernelCopy = true;            // false: always the buffered copy
    const StopRequest* stop = nullptr; // looked at between chunks
    bool force = false;                // join the chain as it stands, gaps and odd lengths included
};

// Appends the chain of pieces that starts at `firstPiece` into `outputPath`. A regular output is
// written beside its place and moved there only when complete.
JoinReport JoinFiles(const std::string& firstPiece, const std::string& outputPath,
                     const JoinOptions& options = {});

} // namespace engine
