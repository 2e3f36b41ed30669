#pragma once

#include "engine/outcomes.h"
#include "engine/path_rules.h"
#include "engine/stop_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A piece this large does not fit the 32-bit piece length.
inline constexpr std::int64_t JoinPieceLimit = std::int64_t{1} << 31;

// One way in which a set differs from its record or its shape.
struct JoinProblem {
    JoinOutcome outcome;
    std::string piece; // the file name of the piece (of the record, for RecordUnreadable)
    std::int64_t recordCount = 0;
};

struct JoinReport {
    JoinOutcome outcome = JoinOutcome::JoinDone;
    std::int64_t pieceCount = 0; // pieces appended by a successful join
    std::int64_t bytes = 0;      // bytes written by a successful join
    // JoinSetIncomplete: the missing piece; JoinSetDamaged: the piece, its length and the
    // length the set's shape asks for; OutputPartlyOverwritten: the output. File names only.
    std::string piece;
    std::int64_t pieceBytes = 0;
    std::int64_t expectedBytes = 0;
    // RecordPieceMissing: the pieces the record lists; RecordListsMore: the piece lines read,
    // beyond every piece there is.
    std::int64_t recordCount = 0;
    std::string keptAs;      // OutputPartlyOverwritten: where the joined file is kept
    std::string asideFolder; // EarlierSetAside: the folder beside the set that holds it
    // InterruptedSplitUndone: the set's name, and the first piece of the earlier set that stands
    // again (empty where none does).
    std::string setName;
    std::string standing;
    // EarlierSetAside: as the split's (blocking). SetHeldBySplit: `asideFolder` is the split's
    // folder and `holder` the user it belongs to, empty where it is the user's own.
    std::string blocking;
    std::string holder;
    bool checkedAgainstRecord = false; // a record beside the first piece was the authority
    // Another tool's volumes (NAME.001, GNU split's NAME.aa): only their sizes could be checked,
    // so a lost last volume leaves a shorter set that looks whole.
    bool otherToolsVolumes = false;
    // A finished join or check: the file the set was taken from (its first piece, whichever of
    // its files was named).
    std::string firstPiece;
    // Lost or damaged pieces that the join rebuilt from the recovery files beside the set into
    // its output (the set itself is left as it is).
    std::int64_t rebuiltPieces = 0;
    // A broken set refused although recovery files lie beside it: how many more of its pieces
    // would have to be whole for them to rebuild the rest.
    std::int64_t recoveryShortBy = 0;
    // With `force`: every way the set differed from its record, while it was joined all the same
    // (the outcome is then the first of them, and the output is kept).
    std::vector<JoinProblem> forcedPast;
};

struct JoinOptions {
    Progress progress;
    StageProgress stage; // the count of pieces looked at while the chain is walked
    PathRules rules = PathRules::native();
    bool kernelCopy = true;            // false: always the buffered copy
    const StopRequest* stop = nullptr; // looked at between chunks
    bool force = false;                // join the chain as it stands, gaps and odd lengths included
};

// Appends the set `start` belongs to into `outputPath`: from its first piece when `start` is any
// piece of a set (or from the first of another tool's numbered volumes), else the chain that
// starts at `start`. A regular output is written beside its place and moved there only when
// complete. A chain that starts at a first piece with the set's record beside it must be exactly
// the set the record describes.
JoinReport JoinFiles(const std::string& start, const std::string& outputPath,
                     const JoinOptions& options = {});

// Checks the set `start` belongs to as the join would, writing nothing: against its record when
// it has one, else by its gaps and shape. JoinDone when it passes.
JoinReport VerifySet(const std::string& start, const JoinOptions& options = {});

// Finishes what a split of the set `piece` belongs to left in the middle of its placement, as a
// join and a check do before they look at the set: nothing when the set can be taken now, else
// why not (set aside, held by a split, undone). For actions that write into the set (a repair).
std::optional<JoinReport> SettlePlacementOf(const std::string& piece,
                                            const JoinOptions& options = {});

// Whether `output` is a file of the set a join from `start` takes (a piece or volume of its chain,
// or its record), by file identity: the join refuses such an output before it writes anything.
bool OutputIsFileOfSet(const std::string& start, const std::string& output,
                       const JoinOptions& options = {});

} // namespace engine
