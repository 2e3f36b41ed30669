#pragma once
// The interface texts of both languages, one column each, in the order they are applied.
// Kept as UTF-8; every Chinese text is representable in GB2312.

#include <initializer_list>
#include <string>

namespace texts {

struct TextColumn {
    const char* MainCaption;
    const char* O1;
    const char* E1;
    const char* TabSheet1;
    const char* TabSheet2;
    const char* Label1;
    const char* Label2;
    const char* Label3;
    const char* Label4;
    const char* SpeedButton2Hint;
    const char* SpeedButton1Hint;
    const char* SpeedButton3Hint;
    const char* SpeedButton4Hint;
    const char* SpeedButton5Hint;
    const char* AllFilesFilter;
    const char* FirstPieceFilter;
    const char* MsgNoSplitFile;
    const char* MsgNoSplitSize;
    const char* MsgSplitDone;
    const char* MsgSplitOpenError;
    const char* MsgPieceTooLarge;
    const char* MsgNoJoinFile;
    const char* MsgJoinFileMissing;
    const char* MsgNoOutputFolder;
    const char* MsgJoinDone;
    const char* Help1;
    const char* About1;
    const char* Contents1;
    const char* Feedback1;
    const char* HomePage1;
    const char* LangCode;
    // The progress window of a long action. %1 a file name, a byte count, a speed, a time.
    const char* ProgressSplitting; // %1 the file being split
    const char* ProgressJoining;   // %1 the file being joined
    const char* ProgressBytes;     // %1 bytes done, %2 the total
    const char* ProgressSpeed;     // %1 bytes per second
    const char* ProgressTimeLeft;  // %1 the time left
    const char* ProgressCancel;
    const char* ProgressCancelling; // while a cancelled action removes what it wrote
    // Messages for what the table above has no words for.
    const char* MsgPieceTooSmall;
    const char* MsgSourceIsPiece;
    const char* MsgSplitReadError;
    const char* MsgSplitWriteError;
    const char* MsgOutputIsPiece;
    const char* MsgJoinPieceTooLarge;
    const char* MsgJoinOpenError;
    const char* MsgJoinReadError;
    const char* MsgJoinWriteError;
    const char* MsgCancelled;
    // Templates: %1, %2, %3 stand for a piece's file name and byte counts.
    const char* MsgJoinSetIncomplete; // %1 the missing piece
    const char* MsgJoinSetDamaged;    // %1 the piece, %2 its length, %3 the expected length
    const char* MsgStalePieceKept;    // %1 the older piece
    // The set's record, and the progress window's words for what is not a copy.
    const char* MsgSourceChanged;      // %1 the file to split, as given
    const char* MsgPieceMismatch;      // %1 the piece that differs from the record
    const char* MsgRecordPieceMissing; // %1 the missing piece, %2 the pieces the record lists
    const char* MsgWholeMismatch;      // the joined bytes differ from the record's last line
    const char* MsgRecordUnreadable;   // %1 the record's file name
    const char* MsgSetMatchesRecord;   // verify: every piece and the whole match
    const char* MsgNoRecord;           // verify: %1 the first piece, which has no record beside it
    const char* ProgressChecking;      // %1 pieces looked at so far
    const char* ProgressRemoving;      // %1 pieces removed, %2 of how many
    const char* MsgReplaceOutput;      // %1 the output's file name
    const char* MsgOutputPartlyOverwritten; // %1 the output, %2 where the joined file is kept
    // %1 the set's name (the source's file name), %2 the hidden folder beside it that holds it.
    const char* MsgEarlierSetAside;
    const char* ProgressPlacing; // %1 names done, %2 of how many
    const char* UnitBytes;       // after a count of bytes below 1 kB
    // A name typed, edited or picked that no file name can be made of. %1 the name as shown,
    // %2 the system's character set.
    const char* MsgNameNotText;      // it holds bytes that were no characters when it was read
    const char* MsgNameNotInCodeSet; // a character the character set has no place for
    // The folder chooser's own words, in the program's language.
    const char* FolderChooserTitle;
    const char* FolderChooserNewFolder; // the button
    const char* FolderChooserNewName;   // the name a new folder starts with
    const char* FolderChooserFolder;    // the label of the field that takes a typed path
    // %1 the output, written in place after a check pass, that the set changed under.
    const char* MsgOutputFromChangedSet;
    // %1 the first piece the chain lacks, %2 the pieces found: the record lists more.
    const char* MsgRecordListsMore;
    // %1 the file to split, whose pieces' names the file system cannot hold.
    const char* MsgPieceNameTooLong;
    // A set is joined from its first file, whichever of its files was named.
    const char* MsgFirstPieceMissing; // %1 the first piece (or volume) that is not there
    const char* AllPiecesFilter;      // the join picker's second filter: every piece of a set
    // The join picker's third and fourth: other tools' numbered volumes, and every file.
    const char* NumberedVolumesFilter;
    const char* JoinAnyFileFilter;
    const char* MsgForcedWritten; // after a forced join's failing pieces: %1 the output
    // %1 the set's name, %2 the folder an unfinished split of it left, %3 the user it belongs to.
    const char* MsgUnfinishedSplitOfUser;
    // %1 the set's name, %2 the folder of the user's own that cannot be opened now.
    const char* MsgUnfinishedSplitUnopenable;
    // %1 the file named, %2 the set's name, %3 the first piece of the earlier set that stands.
    const char* MsgSplitUndoneEarlierStands;
    // %1 the file named, %2 the set's name.
    const char* MsgSplitUndoneNoneStands;
    // %1 the set's name, %2 the folder its earlier pieces wait in, %3 the name that a file the
    // interrupted split did not put there holds.
    const char* MsgEarlierSetBlocked;
    // %1 the set's name, %2 the folder of a split of it that still runs or was interrupted.
    const char* MsgSetHeldBySplit;
    // %1 the set's name, %2 the folder of another user's unfinished split of it, %3 that user.
    const char* MsgSetHeldByUsersSplit;
    // While another action of the user's places a set in the same folder.
    const char* ProgressWaiting;
    // A join of another tool's volumes, which carry no record: %1 the first volume.
    const char* MsgJoinDoneSizesOnly;
    // %1 the file to split, whose recovery files would need more slices than PAR2 numbers.
    const char* MsgTooManyRecoverySlices;
    // This build of the program writes and reads no recovery files.
    const char* MsgRecoveryUnavailable;
    // A repair: %1 the count of pieces rebuilt.
    const char* MsgRepairDone;
    const char* MsgNothingToRepair; // %1 the piece named
    const char* MsgNoRecoveryFiles; // %1 the piece named
    // %1 the count of pieces missing or damaged, %2 how many more recovery slices are needed.
    const char* MsgRecoveryNotEnough;
    const char* MsgRepairReadError;  // %1 the piece named
    const char* MsgRepairWriteError; // %1 the piece named
    // %1 a file the recovery files describe that is no piece of the set, %2 the piece named.
    const char* MsgRepairForeignFile;
    // verify: %1 the count of pieces missing or damaged, %2 the set's name, %3 the piece named.
    const char* MsgRecoveryCanRebuild;
    // A join that rebuilt lost or damaged pieces into its output: %1 how many.
    const char* MsgJoinDoneRebuilt;
    // Said after the refusal of a broken set whose recovery files fall short: %1 how many more
    // of its pieces would have to be whole.
    const char* MsgRecoveryShortBy;
    // A set without a record: %1 a piece the recovery files beside it show lost or damaged.
    const char* MsgPieceUnlikeRecoveryFiles;
    // verify: %1 a recovery file the record lists that is missing or does not match it.
    const char* MsgRecoveryFileDamaged;
    // Why a piece could not be written, said after MsgSplitWriteError.
    const char* MsgWriteNoSpace; // %1 the bytes the pieces need, %2 the bytes free there
    // No room where the free bytes are not told, or are enough (no inodes left, a quota).
    const char* MsgWriteFull;
    const char* MsgWriteReadOnly;     // a read-only file system (or a write-protected medium)
    const char* MsgWriteNameTooLong;  // a name the file system cannot hold
    const char* MsgWriteNoPermission; // the user may not write in the folder
    // %1 the file to split, %2 its size in bytes, %3 the pieces asked for: no one piece length
    // gives that many (every piece but the last as long as the first, the last not empty).
    const char* MsgPiecesDoNotFit;
};

// `pattern` with %1, %2, ... replaced by the arguments in order.
std::string FillIn(const char* pattern, std::initializer_list<std::string> arguments);

enum class Language { English, Chinese };

const TextColumn& English();
const TextColumn& Chinese();
const TextColumn& ColumnFor(Language language);

} // namespace texts
