#include "engine/split.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/set_hashes.h"
#include "engine/set_listing.h"
#include "engine/set_record.h"
#include "engine/staging_folder.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/str_to_float.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

using platform::FileFailure;
using platform::FileHandle;

// Piece count for `size` bytes: the last piece holds the remainder, an empty source has none.
std::int64_t piecesFor(std::int64_t size, std::int64_t pieceSize) {
    return size / pieceSize + (size % pieceSize != 0);
}

// Piece names are replaced, never written through, so a link at one cannot harm the source.
// What can is a source whose own folder entry is one of its set's names (the source path is a
// link to it): replacing or removing that name would take the source's bytes with it. The
// folders are compared as files, so neither a bind mount nor a path too long to resolve hides it.
bool sourceIsOwnPiece(const std::string& source) {
    const std::string entry = platform::FinalTarget(source);
    const std::string name = platform::NameOf(entry);
    const auto digits = platform::AfterPrefix(name, platform::NameOf(source) + PieceSuffix);
    return digits && !digits->empty() &&
           digits->find_first_not_of("0123456789") == std::string::npos &&
           platform::InSameFolder(entry, source);
}

// Files of /proc and /sys say they are empty and yet hold bytes, or refuse to be read: cutting
// them would report success over no pieces.
bool sizeIsNotTheWholeStory(FileHandle source) {
    char byte;
    return platform::FileSeek(source, 0, platform::SeekOrigin::Beginning) != 0 ||
           platform::FileRead(source, &byte, 1) != 0;
}

// Pieces this small gain nothing from a copy in the kernel (too small to share blocks with the
// source) and cost a transfer each; they are written from one read-ahead buffer instead.
constexpr std::int32_t KernelCopyFrom = 64 << 10;

// Removes a name that may hold nothing: true when it is gone (or cannot be, being too long).
bool removed(const std::string& path) {
    const auto result = platform::DeleteFile(path);
    return result || result.failure == FileFailure::Missing ||
           result.failure == FileFailure::NameTooLong;
}

// What the source's folder holds under the names the split is about to use, from one listing.
struct FolderSurvey {
    bool earlierSet = false; // a piece of an earlier set of the name (a dangling link counts)
    bool blocked = false;    // a folder holds the name of a piece to write, or of the record
    // The numbers below the new count that an earlier piece holds, in order: only these names
    // may be taken from what holds them; a name taken later belongs to someone else.
    std::vector<std::int64_t> earlierPieces;
};

FolderSurvey surveyFolder(const std::string& source, std::int64_t count) {
    FolderSurvey survey;
    const std::string folder = platform::FolderOf(source);
    const std::string record = platform::NameOf(RecordPathOf(source));
    const auto names = platform::ListFolder(folder, [&](const std::string& name) {
        return platform::SameEntry(folder, name, record) || PieceNumberOf(source, name).has_value();
    });
    if (!names) { // unlisted: the unbroken run of pieces from the first on
        const auto pieces = PiecesFrom(source, 0, Counted::AnyEntry);
        survey.earlierSet = !pieces.empty();
        for (const std::int64_t number : pieces)
            if (number < count)
                survey.earlierPieces.push_back(number);
        return survey;
    }
    for (const std::string& name : *names) {
        if (platform::EntryExists(folder + name)) {
            survey.earlierSet |= !platform::SameEntry(folder, name, record);
            if (const auto number = PieceNumberOf(source, name); number && *number < count)
                survey.earlierPieces.push_back(*number);
            continue;
        }
        // Found before anything is written: renaming onto it at the end would fail after the
        // earlier set had lost its entry point.
        const auto number = PieceNumberOf(source, name);
        survey.blocked |= !number || *number < count;
    }
    std::sort(survey.earlierPieces.begin(), survey.earlierPieces.end());
    return survey;
}

// Writes the pieces of one split. Where no earlier piece of the name exists, pieces 1, 2, ... go
// straight to their names; otherwise every piece waits in the staging folder, so a split that does
// not finish leaves the earlier set as it was. The first piece, the set's entry point, and the
// record always wait there and are named last: a split killed outright leaves no set that a
// join would start from, on every file system.
class PieceWriter {
public:
    PieceWriter(const std::string& source, FileHandle from, std::int64_t size,
                std::int32_t pieceSize, platform::Permissions permissions,
                const FolderSurvey& survey, const SplitOptions& options)
        : source_(source), from_(from), size_(size), pieceSize_(pieceSize),
          permissions_(permissions), stageAll_(survey.earlierSet),
          earlierPieces_(survey.earlierPieces), options_(options),
          kernelCopy_(options.kernelCopy && pieceSize >= KernelCopyFrom),
          copier_(ProgressOf(options.progress, size), kernelCopy_, StopCheckOf(options.stop)),
          hashes_(options.stop), staging_(source) {
        if (pieceSize < KernelCopyFrom)
            copier_.readAhead();
    }

    // Writes the pieces in the source's order, so that a hasher can take the bytes as they come.
    SplitOutcome writeAll(std::int64_t count, bool hash) {
        if (!staging_.create())
            return SplitOutcome::SplitWriteError;
        hashing_ = hash;
        for (std::int64_t i = 0; i < count; ++i)
            if (const auto outcome = write(i, i == 0 || stageAll_);
                outcome != SplitOutcome::SplitDone)
                return outcome;
        return SplitOutcome::SplitDone;
    }

    // False when the hashes could not be taken: a read of the hasher's own failed, or a stop.
    bool finishHashing() {
        if (!hashing_)
            return true;
        return hashes_.finish();
    }
    void stopHashing() { hashes_.abandon(); }

    bool writeRecord() {
        if (!hashing_)
            return true;
        const SetDigest& hashes = hashes_.digest();
        std::string text;
        for (std::size_t i = 0; i < hashes.pieces().size(); ++i)
            text += RecordLine(hashes.pieces()[i],
                               platform::NameOf(PiecePath(source_, static_cast<std::int64_t>(i))));
        text += RecordLine(hashes.whole(), platform::NameOf(source_));
        OpenFile record(platform::CreateNewFile(staging_.recordPath(), permissions_));
        hasRecord_ = record.valid();
        for (std::size_t done = 0; hasRecord_ && done < text.size();) {
            const auto n = platform::FileWrite(record.get(), text.data() + done,
                                               static_cast<std::int64_t>(text.size() - done));
            hasRecord_ = n > 0;
            done += static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
        }
        hasRecord_ = record.close() && hasRecord_;
        return hasRecord_;
    }

    // Puts the new set in place: the earlier entry point and record step aside first, then the
    // waiting pieces take their names, older pieces beyond the new count step aside, the record
    // comes, and the entry point last. Each step is undone if a later one fails, so a split that
    // cannot finish here leaves the earlier set as it was. Returns the first older piece that
    // stays although a join would count it.
    SplitOutcome placeAll(std::int64_t count, std::optional<std::int64_t>& kept) {
        if (!placeOrUndo(count, kept)) {
            // What could not be put back stays, the earlier pieces with it, for recovery by hand.
            if (!undo())
                keepAll();
            return SplitOutcome::SplitWriteError;
        }
        return SplitOutcome::SplitDone;
    }

    // After a failure or a cancel: the pieces this split wrote go, with the count told as it goes.
    void removeWritten() {
        const auto total = static_cast<std::int64_t>(written_.size());
        std::int64_t done = 0;
        for (const WrittenPiece& piece : written_) {
            if (options_.stage)
                options_.stage(Stage::RemovingWritten, done, total);
            // A piece already in place that another program has replaced since is not ours.
            const std::string path =
                piece.placed ? PiecePath(source_, piece.number) : staging_.piecePath(piece.number);
            const auto facts = platform::FactsOf(path);
            if (facts && facts->identity == piece.identity)
                platform::DeleteFile(path);
            ++done;
        }
        if (options_.stage && total > 0)
            options_.stage(Stage::RemovingWritten, total, total);
    }

private:
    struct WrittenPiece {
        std::int64_t number;
        platform::FileIdentity identity;
        bool placed; // under its own name, not in the staging folder
    };

    std::int64_t lengthOf(std::int64_t i) const {
        return std::min<std::int64_t>(pieceSize_, size_ - i * pieceSize_);
    }

    SplitOutcome write(std::int64_t i, bool staged) {
        if (StopRequested(options_.stop))
            return SplitOutcome::SplitCancelled;
        // A name taken since the folder was looked at belongs to another split of this name
        // running beside this one: it is not replaced, and this split gives way.
        OpenFile piece(staged ? platform::CreateNewFile(staging_.piecePath(i), permissions_)
                              : platform::CreateFreshFile(PiecePath(source_, i), permissions_));
        if (!piece.valid())
            return SplitOutcome::SplitWriteError;
        const auto facts = platform::FactsOf(piece.get());
        written_.push_back({i, facts ? facts->identity : platform::FileIdentity{}, !staged});
        if (i == 0 && hashing_)
            startHashing(piece.get());
        const auto outcome = copy(i, piece.get());
        const bool closed = piece.close();
        return outcome == SplitOutcome::SplitDone && !closed ? SplitOutcome::SplitWriteError
                                                             : outcome;
    }

    // The way of hashing (set_hashes.h) is chosen with the first piece, the whole source at once.
    void startHashing(FileHandle firstPiece) {
        const std::int64_t count = piecesFor(size_, pieceSize_);
        hashes_.choose(from_, firstPiece, kernelCopy_, copier_);
        hashes_.expectContiguous(from_, pieceSize_, count, size_);
    }

    // One step of the placement, and how to take it back. Kept small (no paths): a set may have
    // a hundred thousand pieces.
    struct Step {
        enum Kind : char { Piece, Aside, Record } kind;
        bool exchanged;      // the staging folder now holds what the name held
        std::int64_t number; // Piece: the entry of written_; Aside: the piece, or -1 and -2
    };
    static constexpr std::int64_t EntryPoint = -1, EarlierRecord = -2;

    std::string setPathOf(const Step& step) const {
        switch (step.kind) {
        case Step::Piece:
            return PiecePath(source_, written_[static_cast<std::size_t>(step.number)].number);
        case Step::Aside:
            return step.number == EarlierRecord
                       ? RecordPathOf(source_)
                       : PiecePath(source_, std::max<std::int64_t>(step.number, 0));
        case Step::Record:
            return RecordPathOf(source_);
        }
        return {};
    }
    std::string stagedPathOf(const Step& step) const {
        switch (step.kind) {
        case Step::Piece:
            return staging_.piecePath(written_[static_cast<std::size_t>(step.number)].number);
        case Step::Aside:
            return staging_.asidePath(step.number == EarlierRecord ? "record"
                                                                   : std::to_string(step.number));
        case Step::Record:
            return staging_.recordPath();
        }
        return {};
    }

    bool placeOrUndo(std::int64_t count, std::optional<std::int64_t>& kept) {
        if (!stepAside(EntryPoint) || !stepAside(EarlierRecord))
            return false;
        // Pieces were written in order, so piece i is entry i; the first is named last.
        if (stageAll_)
            for (std::int64_t i = 1; i < count; ++i)
                if (!place(i))
                    return false;
        // Without an earlier set no piece of the name was there when the folder was looked at:
        // any beyond the new count came since, from another action, and is not this split's to
        // remove (nor worth a listing of a folder this split may just have filled).
        if (stageAll_)
            kept = removeStalePieces(count);
        // A name too long for the file system leaves the set without a record, as older sets are.
        if (hasRecord_) {
            const Step step{Step::Record, false, 0};
            const auto renamed = platform::RenameFile(stagedPathOf(step), setPathOf(step));
            if (renamed)
                steps_.push_back(step);
            else if (renamed.failure != FileFailure::NameTooLong)
                return false;
        }
        return count == 0 || place(0);
    }

    // Moves an earlier set's file into the staging folder; true when nothing is left at its name.
    bool stepAside(std::int64_t number) {
        const Step step{Step::Aside, true, number};
        const auto renamed = platform::RenameFile(setPathOf(step), stagedPathOf(step));
        if (renamed) {
            steps_.push_back(step);
            return true;
        }
        return renamed.failure == FileFailure::Missing ||
               renamed.failure == FileFailure::NameTooLong;
    }

    // Swapped with the earlier piece of that name, so it can be swapped back; where the file
    // system cannot swap (FAT), the earlier piece steps aside first. A name no earlier piece
    // held when the folder was looked at is taken only while nothing holds it.
    bool place(std::int64_t entry) {
        Step step{Step::Piece, true, entry};
        const std::int64_t number = written_[static_cast<std::size_t>(entry)].number;
        const std::string from = stagedPathOf(step);
        const std::string to = setPathOf(step);
        const bool earlier =
            std::binary_search(earlierPieces_.begin(), earlierPieces_.end(), number);
        const auto exchanged = earlier ? platform::ExchangeFiles(from, to)
                                       : platform::FileResult{FileFailure::Missing};
        if (!exchanged) {
            if (earlier && exchanged.failure != FileFailure::Missing &&
                !(exchanged.failure == FileFailure::NotSupported && stepAside(number)))
                return false;
            if (!platform::RenameNoReplace(from, to))
                return false;
            step.exchanged = false;
        }
        steps_.push_back(step);
        written_[static_cast<std::size_t>(entry)].placed = true;
        return true;
    }

    void keepAll() {
        staging_.keep();
        written_.clear();
    }

    bool undo() {
        bool whole = true;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            const std::string staged = stagedPathOf(*step), inSet = setPathOf(*step);
            const bool undone = static_cast<bool>(step->kind == Step::Piece && step->exchanged
                                                      ? platform::ExchangeFiles(staged, inSet)
                                                  : step->kind == Step::Aside
                                                      ? platform::RenameFile(staged, inSet)
                                                      : platform::RenameFile(inSet, staged));
            if (undone && step->kind == Step::Piece)
                written_[static_cast<std::size_t>(step->number)].placed = false;
            whole &= undone;
        }
        steps_.clear();
        return whole;
    }

    SplitOutcome copy(std::int64_t i, FileHandle to) {
        switch (copier_.copy(from_, i * pieceSize_, to, 0, lengthOf(i))) {
        case platform::CopyStatus::Done:
            return SplitOutcome::SplitDone;
        case platform::CopyStatus::ReadFailed:
            return SplitOutcome::SplitReadError;
        case platform::CopyStatus::WriteFailed:
            return SplitOutcome::SplitWriteError;
        case platform::CopyStatus::Stopped:
            return SplitOutcome::SplitCancelled;
        }
        return SplitOutcome::SplitWriteError;
    }

    // Older pieces numbered from the new count on would be joined onto the new set, or make it
    // look incomplete.
    std::optional<std::int64_t> removeStalePieces(std::int64_t count) {
        std::optional<std::int64_t> kept;
        for (const std::int64_t i : PiecesFrom(source_, count, Counted::AnyEntry))
            if (!stepAside(i) && !kept && platform::FileExists(PiecePath(source_, i)))
                kept = i;
        return kept;
    }

    const std::string& source_;
    FileHandle from_;
    std::int64_t size_;
    std::int32_t pieceSize_;
    platform::Permissions permissions_;
    bool stageAll_;
    const std::vector<std::int64_t>& earlierPieces_;
    const SplitOptions& options_;
    bool kernelCopy_;
    platform::BulkCopier copier_;
    bool hashing_ = false;
    SetHashes hashes_;
    StagingFolder staging_;
    std::vector<WrittenPiece> written_;
    std::vector<Step> steps_;
    bool hasRecord_ = false;
};

// The source is the same file, with the same bytes, as when the split began: no other program
// wrote it, and its name was not given to another file, while it was read.
bool unchangedSince(FileHandle source, const std::string& sourcePath,
                    const platform::FileFacts& before) {
    const auto now = platform::FactsOf(source);
    const auto named = platform::FactsOf(sourcePath);
    return now && named && named->identity == before.identity && now->size == before.size &&
           now->modified == before.modified && now->changed == before.changed;
}

} // namespace

SplitReport SplitFile(const std::string& sourcePath, const std::string& sizeText,
                      const SplitOptions& options) {
    SplitReport report;
    auto finish = [&report](SplitOutcome outcome) {
        report.outcome = outcome;
        return report;
    };
    if (sourcePath.empty())
        return finish(SplitOutcome::NoSplitFile);
    if (sizeText.empty())
        return finish(SplitOutcome::NoSplitSize);

    // Compared before narrowing, so sizes beyond 32 bits are refused the same way.
    const long double bytes = std::trunc(platform::StrToFloat(sizeText) * 1024.0L);
    if (bytes >= PieceSizeLimit)
        return finish(SplitOutcome::PieceTooLarge);
    if (!(bytes >= 1))
        return finish(SplitOutcome::PieceTooSmall);
    const auto pieceSize = static_cast<std::int32_t>(bytes);
    report.pieceSize = pieceSize;

    if (!platform::FileExists(sourcePath))
        return finish(SplitOutcome::SplitOpenError);
    // Refuses FIFOs, character devices and a source another Kerbolo action holds.
    platform::FileFacts facts;
    OpenFile source(platform::FileOpen(sourcePath, &facts));
    if (!source.valid())
        return finish(SplitOutcome::SplitOpenError);
    // A block device (a disk image) tells its size only by seeking to its end.
    const std::int64_t size = facts.kind == platform::FileKind::BlockDevice
                                  ? platform::FileSeek(source.get(), 0, platform::SeekOrigin::End)
                                  : facts.size;
    if (size < 0)
        return finish(SplitOutcome::SplitReadError);
    if (sourceIsOwnPiece(sourcePath))
        return finish(SplitOutcome::SourceIsPiece);

    if (size == 0 && sizeIsNotTheWholeStory(source.get()))
        return finish(SplitOutcome::SplitOpenError);

    const std::int64_t count = piecesFor(size, pieceSize);
    StagingFolder::RemoveLeftovers(sourcePath);
    const FolderSurvey survey = surveyFolder(sourcePath, count);
    if (survey.blocked)
        return finish(SplitOutcome::SplitWriteError);
    const bool earlierSet = survey.earlierSet;
    // With no earlier set to keep, an older record goes before the first piece is written.
    if (!earlierSet && !removed(RecordPathOf(sourcePath)))
        return finish(SplitOutcome::SplitWriteError);

    PieceWriter writer(sourcePath, source.get(), size, pieceSize, facts.permissions, survey,
                       options);
    SplitOutcome outcome = writer.writeAll(count, options.writeRecord && count > 0);
    if (outcome == SplitOutcome::SplitDone && !writer.finishHashing())
        outcome = SplitOutcome::SplitReadError;
    // A failed read or write may be the trace of another program, or of another split of a new
    // file of this name, at work: the change is what the user needs to hear of.
    if (outcome != SplitOutcome::SplitCancelled &&
        !unchangedSince(source.get(), sourcePath, facts)) {
        outcome = SplitOutcome::SourceChanged;
        report.piece = sourcePath;
    }
    if (outcome == SplitOutcome::SplitDone && !writer.writeRecord())
        outcome = SplitOutcome::SplitWriteError;
    std::optional<std::int64_t> kept;
    if (outcome == SplitOutcome::SplitDone)
        outcome = writer.placeAll(count, kept);
    if (outcome != SplitOutcome::SplitDone) {
        writer.stopHashing();
        writer.removeWritten();
        if (StopRequested(options.stop))
            outcome = SplitOutcome::SplitCancelled;
        return finish(outcome);
    }
    report.pieceCount = count;
    if (kept) {
        report.piece = platform::NameOf(PiecePath(sourcePath, *kept));
        return finish(SplitOutcome::StalePieceKept);
    }
    return finish(SplitOutcome::SplitDone);
}

} // namespace engine
