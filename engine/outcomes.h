#pragma once
// What a split or a join ended in. The window and the command line turn these into messages.

#include <cstdint>
#include <functional>
#include <optional>

namespace engine {

enum class SplitOutcome {
    NoSplitFile,      // the source path is empty
    NoSplitSize,      // the size text is empty
    PieceTooLarge,    // 2,000,000,000 bytes or more
    PieceTooSmall,    // below one byte
    SplitOpenError,   // no file at the source path, or it cannot be opened
    SourceIsPiece,    // a piece name reaches the source itself (a link)
    SplitReadError,   // the source could not be read to its recorded size
    SplitWriteError,  // a piece could not be created or written
    SplitCancelled,   // stopped on request; the pieces written are removed
    StalePieceKept,   // the set was written, but an older piece beyond it could not be removed
    SourceChanged,    // the source changed while it was read; what was written is removed
    PieceNameTooLong, // a piece's name is beyond what the file system takes
    // An earlier set of the name waits in a staging folder and cannot be put back now (a
    // read-only file system); the next action on the name puts it back.
    EarlierSetAside,
    // A folder of an unfinished split of the name stands that this split can neither finish nor
    // show to be running (another user's, or one it cannot open): nothing was written, since its
    // earlier files may wait for the names this split would take.
    UnfinishedSplitElsewhere,
    // Recovery files for the set would need more slices than PAR2 numbers: nothing was written.
    TooManyRecoverySlices,
    // This build cannot write recovery files.
    RecoveryUnavailable,
    // A count of pieces asked for that no piece length gives (every piece but the last as long
    // as the first, the last not empty): a source of fewer bytes, or too few to share out.
    PiecesDoNotFit,
    SplitDone,
};

enum class JoinOutcome {
    NoJoinFile,        // the first piece path is empty
    JoinFileMissing,   // no file at the first piece path
    FirstPieceMissing, // a later piece was named, and its set's first piece is not there
    NoOutputFolder,    // the output path is empty
    OutputIsPiece,     // the output is one of the pieces of the chain
    JoinPieceTooLarge, // a piece of 2 GiB or more
    JoinOpenError,     // a piece of the chain cannot be opened
    JoinReadError,     // a piece could not be read to its length
    JoinWriteError,    // the output could not be created, written or put in place
    JoinSetIncomplete, // a piece is missing, but pieces numbered after it exist
    JoinSetDamaged,    // a piece's length breaks the set's shape
    JoinCancelled,     // stopped on request; the output is left as it was
    // A set with a record beside its first piece is checked against it.
    PieceMismatch,      // a piece's bytes, or one beyond the record's count, differ from it
    RecordPieceMissing, // the chain ends before the record's last piece
    RecordListsMore,    // the record goes on beyond the chain's pieces; it was read no further
    WholeMismatch,      // the joined bytes differ from the record's whole-file line
    RecordUnreadable,   // the record cannot be read or has a line of the wrong form
    // The old output could only be written in place and the copy over it did not finish.
    OutputPartlyOverwritten,
    EarlierSetAside, // as for the split: the set waits in a staging folder, nothing was written
    // An output written in place (a device, a pipe) was checked with its set first, and the
    // bytes it was then given differ from the record: the set changed in between.
    OutputFromChangedSet,
    // The file named was a new piece of a split that was interrupted while it put its set in
    // place; that split has just been undone, and the file went with it.
    InterruptedSplitUndone,
    // The set has no entry point now, and a folder of a split of its name stands that this action
    // can neither finish nor wait for: one still running, or another user's unfinished one.
    SetHeldBySplit,
    // A set without a record looked whole by its sizes, and the recovery files beside it show a
    // piece lost or damaged that they cannot rebuild.
    PieceUnlikeRecoveryFiles,
    JoinDone,
};

// What an action is doing when it is not moving bytes: walking a set's chain (total 0: not known
// yet), or removing the pieces it wrote after a failure or a cancel.
// Or putting a split's pieces in place, which cannot be cancelled (done of total names). Or
// waiting while another action of the user's places or finishes a set in the same folder, which
// can be cancelled.
enum class Stage { CheckingPieces, RemovingWritten, PlacingPieces, WaitingForOther };
using StageProgress = std::function<void(Stage stage, std::int64_t done, std::int64_t total)>;

// Reports bytes moved so far out of the action's total.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The copier's progress (bytes moved) told as the action's progress (done of total).
inline std::function<void(std::int64_t)> ProgressOf(const Progress& progress, std::int64_t total) {
    if (!progress)
        return {};
    return [progress, total](std::int64_t moved) { progress(moved, total); };
}

} // namespace engine
