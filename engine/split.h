#pragma once

#include "engine/outcomes.h"
#include "engine/path_rules.h"
#include "engine/stop_request.h"
#include "platform/write_failure.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// Pieces hold fewer bytes than this.
inline constexpr std::int64_t PieceSizeLimit = 2'000'000'000;

struct SplitReport {
    SplitOutcome outcome = SplitOutcome::SplitDone;
    std::optional<std::int32_t> pieceSize; // set once the size text is accepted
    std::int64_t pieceCount = 0;           // pieces written by a successful split
    // StalePieceKept: the file name of that piece; SourceChanged: the source; EarlierSetAside:
    // the source's file name.
    std::string piece;
    // EarlierSetAside: the folder beside the source that holds the set; UnfinishedSplitElsewhere:
    // the folder of the unfinished split, and `holder` the user it belongs to (empty where it is
    // the user's own and cannot be opened).
    std::string asideFolder;
    std::string holder;
    // EarlierSetAside: the file name of the set's name where a file that the interrupted split did
    // not put there keeps an earlier file from coming back; empty where only the disk does.
    std::string blocking;
    // SplitWriteError: why, where the system told it; for NoSpace, the bytes the set needs and
    // those free in its folder after the split's own were removed (-1: not told).
    platform::WriteFailure writeFailure = platform::WriteFailure::Unknown;
    std::int64_t neededBytes = 0;
    std::int64_t freeBytes = -1;
    // PiecesDoNotFit: the source's size and the count asked for.
    std::int64_t sourceBytes = 0;
    std::int64_t piecesAsked = 0;
};

// The pieces' size as asked for: a length in bytes, or a count of pieces of one length (every
// piece but the last ceil(size / pieces) bytes, the last the rest).
struct PieceSize {
    std::int64_t bytes = 0;  // when `pieces` is 0; beyond PieceSizeLimit it may be cut to it
    std::int64_t pieces = 0; // above 0: this many pieces
};

struct SplitOptions {
    Progress progress;
    StageProgress stage;               // the clean-up's count of pieces removed
    bool kernelCopy = true;            // false: always the buffered copy
    const StopRequest* stop = nullptr; // looked at between chunks
    bool writeRecord = true;           // false: no record beside the pieces (an older one goes)
    // Recovery files (PAR2 2.0) over the pieces, so that this many of them may be lost or
    // damaged and still be rebuilt; or, with `recoveryPercent` above 0, that share of the pieces,
    // rounded up. Neither: no recovery files (an earlier set's go).
    std::int64_t recoveryPieces = 0;
    double recoveryPercent = 0;
    // The folder the set is written in, under the source's name (its pieces, its record and the
    // staging folder, with everything about earlier sets there); empty: beside the source.
    std::string into;
};

// Cuts the file at `sourcePath` into pieces of `sizeText` kilobytes beside it, with the set's
// record. Pieces of an earlier set of that name stay as they were until the new set is complete.
// Throws platform::EConvertError when the size text is not a number.
SplitReport SplitFile(const std::string& sourcePath, const std::string& sizeText,
                      const SplitOptions& options = {});
// The same with the size already a number: refused below one byte and from PieceSizeLimit on,
// as the text is.
SplitReport SplitFile(const std::string& sourcePath, const PieceSize& size,
                      const SplitOptions& options = {});

} // namespace engine
