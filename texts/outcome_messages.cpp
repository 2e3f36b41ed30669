/*
 * Maps engine split and join outcomes to the texts of a language column. The MessageFor overloads
 * on an outcome give the bare pattern; the MessageOf overloads on a report choose a more specific
 * pattern where the report's fields call for it, attach the names and counts that fill %1, %2 and
 * %3, and may add a reason. The string MessageFor overloads render that Message with Plain.
 */
#include "texts/outcome_messages.h"

#include "texts/quantities.h"

namespace texts {

// One pattern per SplitOutcome; a value outside the enumerators falls out of the switch to an
// empty pattern.
const char* MessageFor(const TextColumn& column, engine::SplitOutcome outcome) {
    using engine::SplitOutcome;
    switch (outcome) {
    case SplitOutcome::NoSplitFile:
        return column.MsgNoSplitFile;
    case SplitOutcome::NoSplitSize:
        return column.MsgNoSplitSize;
    case SplitOutcome::PieceTooLarge:
        return column.MsgPieceTooLarge;
    case SplitOutcome::PieceTooSmall:
        return column.MsgPieceTooSmall;
    case SplitOutcome::SplitOpenError:
        return column.MsgSplitOpenError;
    case SplitOutcome::SourceIsPiece:
        return column.MsgSourceIsPiece;
    case SplitOutcome::SplitReadError:
        return column.MsgSplitReadError;
    case SplitOutcome::SplitWriteError:
        return column.MsgSplitWriteError;
    // Split and join cancellation share one text.
    case SplitOutcome::SplitCancelled:
        return column.MsgCancelled;
    case SplitOutcome::StalePieceKept:
        return column.MsgStalePieceKept;
    case SplitOutcome::SourceChanged:
        return column.MsgSourceChanged;
    case SplitOutcome::EarlierSetAside:
        return column.MsgEarlierSetAside;
    // The pattern that names a user; MessageOf swaps in the unopenable one when no holder is
    // known.
    case SplitOutcome::UnfinishedSplitElsewhere:
        return column.MsgUnfinishedSplitOfUser;
    case SplitOutcome::PieceNameTooLong:
        return column.MsgPieceNameTooLong;
    case SplitOutcome::TooManyRecoverySlices:
        return column.MsgTooManyRecoverySlices;
    case SplitOutcome::RecoveryUnavailable:
        return column.MsgRecoveryUnavailable;
    case SplitOutcome::PiecesDoNotFit:
        return column.MsgPiecesDoNotFit;
    case SplitOutcome::SplitDone:
        return column.MsgSplitDone;
    }
    return "";
}

// For InterruptedSplitUndone this gives the pattern where an earlier set stands; asItStands
// replaces it when none does.
const char* MessageFor(const TextColumn& column, engine::JoinOutcome outcome) {
    using engine::JoinOutcome;
    switch (outcome) {
    case JoinOutcome::NoJoinFile:
        return column.MsgNoJoinFile;
    case JoinOutcome::JoinFileMissing:
        return column.MsgJoinFileMissing;
    case JoinOutcome::FirstPieceMissing:
        return column.MsgFirstPieceMissing;
    case JoinOutcome::NoOutputFolder:
        return column.MsgNoOutputFolder;
    case JoinOutcome::OutputIsPiece:
        return column.MsgOutputIsPiece;
    case JoinOutcome::JoinPieceTooLarge:
        return column.MsgJoinPieceTooLarge;
    case JoinOutcome::JoinOpenError:
        return column.MsgJoinOpenError;
    case JoinOutcome::JoinReadError:
        return column.MsgJoinReadError;
    case JoinOutcome::JoinWriteError:
        return column.MsgJoinWriteError;
    case JoinOutcome::JoinSetIncomplete:
        return column.MsgJoinSetIncomplete;
    case JoinOutcome::JoinSetDamaged:
        return column.MsgJoinSetDamaged;
    case JoinOutcome::JoinCancelled:
        return column.MsgCancelled;
    case JoinOutcome::PieceMismatch:
        return column.MsgPieceMismatch;
    case JoinOutcome::RecordPieceMissing:
        return column.MsgRecordPieceMissing;
    case JoinOutcome::RecordListsMore:
        return column.MsgRecordListsMore;
    case JoinOutcome::WholeMismatch:
        return column.MsgWholeMismatch;
    case JoinOutcome::RecordUnreadable:
        return column.MsgRecordUnreadable;
    case JoinOutcome::OutputPartlyOverwritten:
        return column.MsgOutputPartlyOverwritten;
    case JoinOutcome::EarlierSetAside:
        return column.MsgEarlierSetAside;
    case JoinOutcome::OutputFromChangedSet:
        return column.MsgOutputFromChangedSet;
    case JoinOutcome::InterruptedSplitUndone:
        return column.MsgSplitUndoneEarlierStands;
    case JoinOutcome::SetHeldBySplit:
        return column.MsgSetHeldBySplit;
    case JoinOutcome::PieceUnlikeRecoveryFiles:
        return column.MsgPieceUnlikeRecoveryFiles;
    case JoinOutcome::JoinDone:
        return column.MsgJoinDone;
    }
    return "";
}

} // namespace texts

namespace texts {

namespace {

// Why a piece could not be written, where the system told it.
const char* writeFailureReason(const TextColumn& column, const engine::SplitReport& report) {
    using platform::WriteFailure;
    // Unknown, or any value outside the enumerators, gives null, and the message then carries no
    // reason.
    switch (report.writeFailure) {
    // MsgWriteNoSpace is chosen only when freeBytes is non-negative and short of neededBytes, e.g.
    // 1,200 free for 5,000,000 needed; a negative freeBytes takes MsgWriteFull.
    case WriteFailure::NoSpace:
        // Free bytes enough for the pieces: what ran out was files (inodes) or a quota.
        return report.freeBytes >= 0 && report.freeBytes < report.neededBytes
                   ? column.MsgWriteNoSpace
                   : column.MsgWriteFull;
    case WriteFailure::ReadOnly:
        return column.MsgWriteReadOnly;
    case WriteFailure::NameTooLong:
        return column.MsgWriteNameTooLong;
    case WriteFailure::NoPermission:
        return column.MsgWriteNoPermission;
    case WriteFailure::Unknown:
        break;
    }
    return nullptr;
}

} // namespace

// Outcomes that need other patterns or arguments are tested first; every other outcome gets its
// plain pattern with the piece as %1 and the aside folder as %2, which patterns without those
// placeholders just ignore.
Message MessageOf(const TextColumn& column, const engine::SplitReport& report) {
    // A non-empty blocking name swaps in the pattern that shows it as %3.
    if (report.outcome == engine::SplitOutcome::EarlierSetAside && !report.blocking.empty())
        return {column.MsgEarlierSetBlocked,
                {{report.piece, true}, {report.asideFolder, true}, {report.blocking, true}}};
    if (report.outcome == engine::SplitOutcome::SplitWriteError) {
        // This pattern has no placeholders: the two grouped counts serve the reason, which has no
        // arguments of its own and so renders with these, MsgWriteNoSpace reading %1 as needed and
        // %2 as free bytes.
        Message message{column.MsgSplitWriteError,
                        {{GroupedNumber(report.neededBytes)}, {GroupedNumber(report.freeBytes)}}};
        // May be null, and Render then adds nothing after the pattern.
        message.reason = writeFailureReason(column, report);
        return message;
    }
    // %1 the piece, %2 the source's size, %3 the number of pieces asked for, both counts grouped
    // by thousands.
    if (report.outcome == engine::SplitOutcome::PiecesDoNotFit)
        return {column.MsgPiecesDoNotFit,
                {{report.piece, true},
                 {GroupedNumber(report.sourceBytes)},
                 {GroupedNumber(report.piecesAsked)}}};
    // With no holder known, the unopenable pattern is used; it has no %3, so the empty holder
    // never shows.
    if (report.outcome == engine::SplitOutcome::UnfinishedSplitElsewhere)
        return {report.holder.empty() ? column.MsgUnfinishedSplitUnopenable
                                      : column.MsgUnfinishedSplitOfUser,
                {{report.piece, true}, {report.asideFolder, true}, {report.holder, true}}};
    return {MessageFor(column, report.outcome), {{report.piece, true}, {report.asideFolder, true}}};
}

namespace {

// Builds the join message without the recovery reason; the counts here go through std::to_string
// and so are not grouped by thousands.
Message asItStands(const TextColumn& column, const engine::JoinReport& report) {
    using engine::JoinOutcome;
    const char* pattern = MessageFor(column, report.outcome);
    switch (report.outcome) {
    // %2 is the number of pieces the record lists.
    case JoinOutcome::RecordPieceMissing:
    case JoinOutcome::RecordListsMore:
        return {pattern, {{report.piece, true}, {std::to_string(report.recordCount)}}};
    // %2 is the name the joined file was kept under.
    case JoinOutcome::OutputPartlyOverwritten:
        return {pattern, {{report.piece, true}, {report.keptAs, true}}};
    // As on the split side, the blocked pattern only when blocking names something.
    case JoinOutcome::EarlierSetAside:
        return {report.blocking.empty() ? pattern : column.MsgEarlierSetBlocked,
                {{report.piece, true}, {report.asideFolder, true}, {report.blocking, true}}};
    // The pattern naming the user as %3 is used only when holder is non-empty; the other uses just
    // %1 and %2.
    case JoinOutcome::SetHeldBySplit:
        return {report.holder.empty() ? column.MsgSetHeldBySplit : column.MsgSetHeldByUsersSplit,
                {{report.piece, true}, {report.asideFolder, true}, {report.holder, true}}};
    // %3, the standing set, appears only in the pattern chosen when it is non-empty.
    case JoinOutcome::InterruptedSplitUndone:
        return {report.standing.empty() ? column.MsgSplitUndoneNoneStands
                                        : column.MsgSplitUndoneEarlierStands,
                {{report.piece, true}, {report.setName, true}, {report.standing, true}}};
    // Success has three forms, tried in order: a count of rebuilt pieces alone as %1, then volumes
    // without a record, naming the first piece's file name, then the plain success pattern.
    case JoinOutcome::JoinDone:
        if (report.rebuiltPieces > 0)
            return {column.MsgJoinDoneRebuilt, {{std::to_string(report.rebuiltPieces)}}};
        // Volumes carry no record: the success says what could not be checked, as verify does.
        if (report.otherToolsVolumes)
            return {column.MsgJoinDoneSizesOnly,
                    {{engine::ExtractFileName(report.firstPiece), true}}};
        // With neither, plain success takes the default arguments, which its pattern does not use.
        [[fallthrough]];
    // These arguments fit the damaged-set pattern: %1 the piece, %2 its size, %3 the size
    // expected.
    default:
        return {pattern,
                {{report.piece, true},
                 {std::to_string(report.pieceBytes)},
                 {std::to_string(report.expectedBytes)}}};
    }
}

} // namespace

// The recovery shortfall is added as a reason to whatever outcome the report has.
Message MessageOf(const TextColumn& column, const engine::JoinReport& report) {
    Message message = asItStands(column, report);
    if (report.recoveryShortBy > 0) {
        message.reason = column.MsgRecoveryShortBy;
        // Own arguments are needed because the reason's %1 is a count while the message's %1 is a
        // piece: with recoveryShortBy 2 the reason says 2 more pieces would have to be whole.
        message.reasonArguments = {{std::to_string(report.recoveryShortBy)}};
    }
    return message;
}

// Names' bytes pass unchanged, as Plain leaves them.
std::string MessageFor(const TextColumn& column, const engine::SplitReport& report) {
    return Plain(MessageOf(column, report));
}

std::string MessageFor(const TextColumn& column, const engine::JoinReport& report) {
    return Plain(MessageOf(column, report));
}

} // namespace texts
