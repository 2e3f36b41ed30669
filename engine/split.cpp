#include "engine/split.h"

#include "engine/open_file.h"
#include "engine/par2_naming.h"
#include "engine/par2_writer.h"
#include "engine/piece_naming.h"
#include "engine/placement.h"
#include "engine/set_hashes.h"
#include "engine/set_listing.h"
#include "engine/set_record.h"
#include "engine/staging_folder.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/recovery_math.h"
#include "platform/str_to_float.h"
#include "platform/write_failure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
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
bool sourceIsOwnPiece(const std::string& source, const std::string& set) {
    const std::string entry = platform::FinalTarget(source);
    const std::string name = platform::NameOf(entry);
    const auto digits = platform::AfterPrefix(name, platform::NameOf(set) + PieceSuffix);
    return digits && !digits->empty() &&
           digits->find_first_not_of("0123456789") == std::string::npos &&
           platform::InSameFolder(entry, set);
}

// The path the set is named after: the source's, or its name in the folder `into`.
std::string setPathFor(const std::string& source, const std::string& into) {
    if (into.empty())
        return source;
    const bool ended = platform::NativeFolderDelimiters().find(into.back()) != std::string::npos;
    return into + (ended ? "" : std::string(1, platform::NativeFolderSeparator())) +
           platform::NameOf(source);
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
    // The recovery files of the name there now, by their names after "NAME.3h.".
    std::vector<std::string> earlierRecovery;
};

FolderSurvey surveyFolder(const std::string& source, std::int64_t count) {
    FolderSurvey survey;
    survey.earlierRecovery = RecoveryFilesOf(source);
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
    bool recordListed = false, entryListed = false;
    for (const std::string& name : *names) {
        const auto number = PieceNumberOf(source, name);
        recordListed |= !number;
        entryListed |= number == 0;
        if (platform::EntryExists(folder + name)) {
            survey.earlierSet |= !platform::SameEntry(folder, name, record);
            if (number && *number < count)
                survey.earlierPieces.push_back(*number);
            continue;
        }
        // Found before anything is written: renaming onto it at the end would fail after the
        // earlier set had lost its entry point.
        survey.blocked |= !number || *number < count;
    }
    // The record's name or the entry point's reaches a file listed under another spelling (a
    // file system that ignores case, and a set of this name in another case, split before the
    // file was renamed): that set's files are not this split's to remove or replace.
    survey.blocked |= (!recordListed && platform::EntryExists(RecordPathOf(source))) ||
                      (!entryListed && platform::EntryExists(PiecePath(source, 0)));
    std::sort(survey.earlierPieces.begin(), survey.earlierPieces.end());
    return survey;
}

// Tells the view that the split waits for another action of the user's on a name in its folder.
std::function<void()> waitingTold(const SplitOptions& options, std::int64_t count) {
    if (!options.stage)
        return {};
    return [&options, count] { options.stage(Stage::WaitingForOther, 0, count); };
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
          earlierPieces_(survey.earlierPieces), earlierRecovery_(survey.earlierRecovery),
          options_(options), kernelCopy_(options.kernelCopy && pieceSize >= KernelCopyFrom),
          copier_(ProgressOf(options.progress, size), kernelCopy_, StopCheckOf(options.stop)),
          hashes_(options.stop), staging_(source) {
        if (pieceSize < KernelCopyFrom)
            copier_.readAhead();
    }

    // Writes the pieces in the source's order, so that a hasher can take the bytes as they come.
    SplitOutcome writeAll(std::int64_t count, bool hash) {
        if (!staging_.create())
            return writeFailed();
        hashing_ = hash;
        for (std::int64_t i = 0; i < count; ++i)
            if (const auto outcome = write(i, i == 0 || stageAll_);
                outcome != SplitOutcome::SplitDone)
                return outcome;
        return SplitOutcome::SplitDone;
    }

    // Who holds the folder of an UnfinishedSplitElsewhere, where that is another user.
    const std::string& holder() const { return holder_; }
    // EarlierSetAside: the set's name that a file of someone else's holds, if one does.
    const std::string& blocking() const { return blocking_; }
    // Why the first write that failed did, as the system told it then.
    platform::WriteFailure writeFailure() const { return failure_; }

    // False when the hashes could not be taken: a read of the hasher's own failed, or a stop.
    bool finishHashing() {
        if (!hashing_)
            return true;
        return hashes_.finish();
    }
    void stopHashing() { hashes_.abandon(); }
    // Hashes taken only to confirm the source, or for the journal, are not written as a record.
    void dropHashes() { recordWanted_ = false; }

    // The hashes taken as the pieces were written; read it after finishHashing().
    const SetDigest* digest() const { return hashing_ ? &hashes_.digest() : nullptr; }

    bool writeRecord() {
        if (!hashing_ || !recordWanted_)
            return true;
        const SetDigest& hashes = hashes_.digest();
        std::string text;
        for (std::size_t i = 0; i < hashes.pieces().size(); ++i)
            text += RecordLine(hashes.pieces()[i],
                               platform::NameOf(PiecePath(source_, static_cast<std::int64_t>(i))));
        // The recovery files between the pieces and the whole file, so a damaged one is known.
        for (const WrittenRecoveryFile& file : recovery_)
            text += RecordLine(file.hash, platform::NameOf(RecoveryPathOf(source_, file.part)));
        text += RecordLine(hashes.whole(), platform::NameOf(source_));
        OpenFile record(platform::CreateNewFile(staging_.recordPath(), permissions_));
        hasRecord_ = record.valid() && WriteWhole(record.get(), text);
        if (!hasRecord_)
            writeFailed();
        if (!record.close()) {
            writeFailed();
            hasRecord_ = false;
        }
        recordSize_ = static_cast<std::int64_t>(text.size());
        recordHash_ = HashOf(text.data(), text.size());
        return hasRecord_;
    }

    // From now on each piece's bytes go through memory that `builder` takes them from as they
    // are copied, for the recovery files.
    void recoverWith(RecoveryBuilder* builder) { builder_ = builder; }

    // The recovery files over the pieces as they were copied; they wait in the folder, to be
    // placed with the record.
    SplitOutcome writeRecovery() {
        const auto status =
            builder_->write([this](const std::string& part) { return staging_.recoveryPath(part); },
                            permissions_, options_.stop, recovery_);
        switch (status) {
        case RecoveryStatus::Done:
            return SplitOutcome::SplitDone;
        case RecoveryStatus::ReadFailed:
            return SplitOutcome::SplitReadError;
        case RecoveryStatus::WriteFailed:
            return SplitOutcome::SplitWriteError;
        case RecoveryStatus::Stopped:
            return SplitOutcome::SplitCancelled;
        }
        return SplitOutcome::SplitWriteError;
    }

    // Puts the new set in place (placement.h): where an earlier set of the name exists, the
    // journal goes to the disk first, so that whatever ends the placement, the next action on
    // the name puts the earlier set back or completes the new one. A placement that fails here
    // is rolled back at once; where even that cannot be done now, the folder stays for the next
    // action, and `aside` names it.
    // `kept`: the older piece that stays where a join would append it, or -1.
    SplitOutcome placeAll(std::int64_t count, std::int64_t& kept, std::string& aside) {
        // One placement at a time: another split of a name in this folder that is placing now is
        // waited for, and what a killed one left since this split looked is finished first, so
        // the journal tells the names as they are.
        const PlacementLock lock(source_, options_.stop, waitingTold(options_, count));
        if (lock.stopped())
            return SplitOutcome::SplitCancelled;
        const auto recovery = FinishInterruptedPlacements(source_);
        if (!recovery.earlierSetAside.empty()) {
            aside = recovery.earlierSetAside;
            blocking_ = recovery.blockedAt;
            return SplitOutcome::EarlierSetAside;
        }
        if (!recovery.unfinishedElsewhere.empty()) {
            aside = recovery.unfinishedElsewhere;
            holder_ = recovery.holder;
            return SplitOutcome::UnfinishedSplitElsewhere;
        }
        const PlacementJournal journal = journalFor(count);
        if (stageAll_ && !WriteJournal(staging_, journal))
            return writeFailed();
        Placement placement(source_, staging_, journal);
        // Told only where the pieces take earlier ones' names; otherwise only the entry point
        // and the record do, at once.
        const auto told = [this](std::int64_t done, std::int64_t total) {
            if (options_.stage && stageAll_)
                options_.stage(Stage::PlacingPieces, done, total);
        };
        // Marked done only once the new set is on the disk; where the mark cannot be written,
        // the earlier set is put back, as it would be by the next action.
        const bool placed = placement.run(told) && (!stageAll_ || placement.markPlaced());
        if (!placed)
            writeFailed(); // before the roll-back's own calls
        if (placed) {
            // Only the piece numbered right after the new set continues its chain: one beyond a
            // gap is never appended, and a dangling link appends nothing.
            const auto first = placement.firstKept();
            kept = first && *first == count && platform::FileExists(PiecePath(source_, *first))
                       ? *first
                       : -1;
            return SplitOutcome::SplitDone;
        }
        if (!placement.rollBack()) {
            staging_.leaveInPlace();
            aside = staging_.path();
            blocking_ = placement.blockedAt();
            return SplitOutcome::EarlierSetAside;
        }
        // The earlier set is whole again; its new pieces wait for the next action where the
        // journal that names them cannot go now.
        if (!placement.forget())
            staging_.leaveInPlace();
        return SplitOutcome::SplitWriteError;
    }

    // After a failure or a cancel: the pieces this split wrote go, with the count told as it goes
    // (`tell`; not to a view whose exception is on its way out). A view that throws while it is
    // told is told no more: the pieces still go, and then its exception goes on.
    void removeWritten(bool tell = true) {
        const auto total = static_cast<std::int64_t>(written_.size());
        std::exception_ptr fault;
        const auto told = [&](std::int64_t done) {
            if (!tell || !options_.stage || fault)
                return;
            try {
                options_.stage(Stage::RemovingWritten, done, total);
            } catch (...) {
                fault = std::current_exception();
            }
        };
        std::int64_t done = 0;
        for (const WrittenPiece& piece : written_) {
            told(done);
            // Waiting in the folder, or under its name (written there, or placed and not taken
            // back); one that another program has put in its place since is not ours.
            for (const std::string& path :
                 {staging_.leftInPlace() ? std::string() : staging_.piecePath(piece.number),
                  PiecePath(source_, piece.number)}) {
                const auto facts = platform::FactsOf(path);
                if (facts && facts->identity == piece.identity) {
                    platform::DeleteFile(path);
                    break;
                }
            }
            ++done;
        }
        if (total > 0)
            told(total);
        if (fault)
            std::rethrow_exception(fault);
    }

private:
    struct WrittenPiece {
        std::int64_t number;
        platform::FileIdentity identity;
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
            return writeFailed();
        const auto facts = platform::FactsOf(piece.get());
        written_.push_back({i, facts ? facts->identity : platform::FileIdentity{}});
        if (i == 0 && hashing_)
            startHashing(piece.get());
        const auto outcome = copy(i, piece.get());
        const bool closed = piece.close();
        return outcome == SplitOutcome::SplitDone && !closed ? writeFailed() : outcome;
    }

    // Keeps the reason of the first failed write (the system's last error, read at once).
    SplitOutcome writeFailed() {
        if (failure_ == platform::WriteFailure::Unknown)
            failure_ = platform::LastWriteFailure();
        return SplitOutcome::SplitWriteError;
    }

    // The way of hashing (set_hashes.h) is chosen with the first piece, the whole source at once.
    void startHashing(FileHandle firstPiece) {
        const std::int64_t count = piecesFor(size_, pieceSize_);
        hashes_.choose(from_, firstPiece, kernelCopy_, copier_);
        hashes_.expectContiguous(from_, pieceSize_, count, size_);
    }

    // Every name the placement touches. Without an earlier set only the entry point and the
    // record wait in the folder (pieces 1, 2, ... went straight to their names).
    PlacementJournal journalFor(std::int64_t count) const {
        PlacementJournal journal;
        journal.sourceName = platform::NameOf(source_);
        // Each new file's hash, so that a roll-back takes back from a name only the file this
        // placement put there.
        const SetDigest* hashes = digest();
        auto hashOf = [&](std::int64_t number) -> std::optional<Hash128> {
            if (number == PlacementSlot::Record)
                return hasRecord_ ? std::optional(recordHash_) : std::nullopt;
            if (!hashes || number >= static_cast<std::int64_t>(hashes->pieces().size()))
                return std::nullopt;
            return hashes->pieces()[static_cast<std::size_t>(number)];
        };
        auto slot = [&](std::int64_t number, bool earlier, bool incoming, std::int64_t size) {
            journal.slots.push_back(
                {number, {}, earlier, incoming, size, incoming ? hashOf(number) : std::nullopt});
        };
        slot(0, stageAll_ && platform::EntryExists(PiecePath(source_, 0)), count > 0,
             count > 0 ? lengthOf(0) : 0);
        if (hasRecord_ || stageAll_)
            slot(PlacementSlot::Record, stageAll_ && platform::EntryExists(RecordPathOf(source_)),
                 hasRecord_, hasRecord_ ? recordSize_ : 0);
        // The new recovery files, and the earlier set's, which step aside (those of the same
        // name are replaced).
        for (const WrittenRecoveryFile& file : recovery_) {
            PlacementSlot recovery{
                PlacementSlot::Recovery, file.part, false, true, file.size, file.hash};
            recovery.earlier =
                stageAll_ && std::find(earlierRecovery_.begin(), earlierRecovery_.end(),
                                       file.part) != earlierRecovery_.end();
            journal.slots.push_back(recovery);
        }
        if (stageAll_)
            for (const std::string& part : earlierRecovery_)
                if (std::none_of(
                        recovery_.begin(), recovery_.end(),
                        [&](const WrittenRecoveryFile& file) { return file.part == part; })) {
                    PlacementSlot earlier;
                    earlier.number = PlacementSlot::Recovery;
                    earlier.recoveryName = part;
                    earlier.earlier = true;
                    journal.slots.push_back(earlier);
                }
        if (!stageAll_)
            return journal;
        // An earlier piece when the folder was looked at and still there now, under the lock
        // (another split may have placed a set since, or taken one away); a name taken since by
        // something else is not this split's to move, and makes it give way.
        for (std::int64_t i = 1; i < count; ++i)
            slot(i,
                 std::binary_search(earlierPieces_.begin(), earlierPieces_.end(), i) &&
                     platform::EntryExists(PiecePath(source_, i)),
                 true, lengthOf(i));
        // Older pieces numbered from the new count on would be joined onto the new set, or make
        // it look incomplete: they step aside too.
        for (const std::int64_t i : PiecesFrom(source_, count, Counted::AnyEntry))
            slot(i, true, false, 0);
        return journal;
    }

    SplitOutcome copy(std::int64_t i, FileHandle to) {
        if (builder_)
            return copyForRecovery(i, to);
        return outcomeOf(copier_.copy(from_, i * pieceSize_, to, 0, lengthOf(i)));
    }

    // Slice by slice, each read into the memory the recovery builder works on, and written
    // from there: the recovery files cover the bytes the piece received.
    SplitOutcome copyForRecovery(std::int64_t i, FileHandle to) {
        for (std::int64_t offset = 0; offset < lengthOf(i);) {
            char* const memory = builder_->nextSlice();
            const std::int64_t length = builder_->sliceLength();
            const auto status =
                copier_.copyThrough(from_, i * pieceSize_ + offset, to, offset, length, memory);
            if (status != platform::CopyStatus::Done)
                return outcomeOf(status);
            builder_->sliceFilled();
            offset += length;
        }
        return SplitOutcome::SplitDone;
    }

    SplitOutcome outcomeOf(platform::CopyStatus status) {
        switch (status) {
        case platform::CopyStatus::Done:
            return SplitOutcome::SplitDone;
        case platform::CopyStatus::ReadFailed:
            return SplitOutcome::SplitReadError;
        case platform::CopyStatus::WriteFailed:
            return writeFailed();
        case platform::CopyStatus::Stopped:
            return SplitOutcome::SplitCancelled;
        }
        return SplitOutcome::SplitWriteError;
    }

    const std::string& source_;
    FileHandle from_;
    std::int64_t size_;
    std::int32_t pieceSize_;
    platform::Permissions permissions_;
    bool stageAll_;
    const std::vector<std::int64_t>& earlierPieces_;
    const std::vector<std::string>& earlierRecovery_;
    const SplitOptions& options_;
    bool kernelCopy_;
    platform::BulkCopier copier_;
    bool hashing_ = false;
    bool recordWanted_ = true;
    SetHashes hashes_;
    StagingFolder staging_;
    std::vector<WrittenPiece> written_;
    RecoveryBuilder* builder_ = nullptr;
    std::vector<WrittenRecoveryFile> recovery_; // in the folder, gone with it
    bool hasRecord_ = false;
    std::int64_t recordSize_ = 0;
    Hash128 recordHash_;
    std::string holder_;
    std::string blocking_;
    platform::WriteFailure failure_ = platform::WriteFailure::Unknown;
};

// Nanoseconds since the epoch, as file times are told.
std::int64_t nowInNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A file system that keeps times in whole seconds, or two (FAT), shows a write made in the same
// second or two as the source's last one as no change; elsewhere a kernel without fine-grained
// change times may miss one within the clock tick (10 ms at most) of the last. Such a source is
// read again after the split, and must hash as the pieces did.
bool timesMayHideWrites(const platform::FileFacts& source, std::int64_t splitStarted) {
    constexpr std::int64_t Second = 1'000'000'000, Tick = 10'000'000;
    const std::int64_t latest = std::max(source.changed, source.modified);
    if (platform::TimesAreCoarse(source))
        return latest >= splitStarted / Second * Second - 4 * Second;
    return latest >= splitStarted - Tick;
}

// Reads the whole source again and compares it with what the split hashed: false when it
// differs, cannot be read, or a stop was asked.
bool sourceHashesAs(FileHandle source, std::int64_t size, const SetDigest& split,
                    const StopRequest* stop) {
    // What was read once may still be in memory: the second read must reach the bytes themselves.
    platform::ForgetCachedBytes(source);
    return HashOfFileStart(source, size, stop) == split.whole();
}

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

SplitReport SplitFile(const std::string& sourceAsNamed, const std::string& sizeText,
                      const SplitOptions& options) {
    SplitReport report;
    if (sourceAsNamed.empty()) {
        report.outcome = SplitOutcome::NoSplitFile;
        return report;
    }
    if (sizeText.empty()) {
        report.outcome = SplitOutcome::NoSplitSize;
        return report;
    }
    // Compared before narrowing, so sizes beyond 32 bits are refused the same way.
    const long double bytes = std::trunc(platform::StrToFloat(sizeText) * 1024.0L);
    PieceSize size;
    size.bytes = bytes >= PieceSizeLimit ? PieceSizeLimit
                 : bytes >= 1            ? static_cast<std::int64_t>(bytes)
                                         : 0;
    return SplitFile(sourceAsNamed, size, options);
}

SplitReport SplitFile(const std::string& sourceAsNamed, const PieceSize& asked,
                      const SplitOptions& options) {
    // Spelled as the folder lists it, so that its pieces' names are the set's where the file
    // system ignores case.
    const std::string sourcePath = platform::AsListed(sourceAsNamed);
    SplitReport report;
    auto finish = [&report](SplitOutcome outcome) {
        report.outcome = outcome;
        return report;
    };
    if (sourcePath.empty())
        return finish(SplitOutcome::NoSplitFile);
    if (asked.pieces <= 0) {
        if (asked.bytes >= PieceSizeLimit)
            return finish(SplitOutcome::PieceTooLarge);
        if (asked.bytes < 1)
            return finish(SplitOutcome::PieceTooSmall);
        report.pieceSize = static_cast<std::int32_t>(asked.bytes);
    }

    if (!platform::FileExists(sourcePath))
        return finish(SplitOutcome::SplitOpenError);
    const std::int64_t started = nowInNanoseconds();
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
    // Every name the split writes or looks at is the set's; only the reads are the source's.
    const std::string setPath = setPathFor(sourcePath, options.into);
    if (sourceIsOwnPiece(sourcePath, setPath))
        return finish(SplitOutcome::SourceIsPiece);

    if (size == 0 && sizeIsNotTheWholeStory(source.get()))
        return finish(SplitOutcome::SplitOpenError);
    if (asked.pieces > 0) {
        // The fewest bytes a piece can take; where even that leaves the last piece nothing,
        // fewer pieces than asked would be written.
        const std::int64_t n = asked.pieces;
        const std::int64_t each = size / n + (size % n != 0);
        if (size == 0 || (n - 1) * each >= size) {
            report.piece = sourcePath;
            report.sourceBytes = size;
            report.piecesAsked = n;
            return finish(SplitOutcome::PiecesDoNotFit);
        }
        if (each >= PieceSizeLimit)
            return finish(SplitOutcome::PieceTooLarge);
        report.pieceSize = static_cast<std::int32_t>(each);
    }
    const std::int32_t pieceSize = *report.pieceSize;

    const std::int64_t count = piecesFor(size, pieceSize);
    // Found before anything is written: the longest piece name is the last one's.
    if (count > 0 && !platform::NameFitsIn(platform::FolderOf(setPath),
                                           platform::NameOf(PiecePath(setPath, count - 1)))) {
        report.piece = sourcePath;
        return finish(SplitOutcome::PieceNameTooLong);
    }
    // Recovery files are planned before anything is written: a set that needs more slices than
    // PAR2 numbers is refused whole.
    std::optional<RecoveryPlan> recoveryPlan;
    const std::int64_t lostPieces =
        options.recoveryPercent > 0
            ? static_cast<std::int64_t>(
                  std::ceil(static_cast<long double>(count) * options.recoveryPercent / 100.0L))
            : options.recoveryPieces;
    if (lostPieces > 0 && count > 0) {
        if (!platform::RecoveryMathAvailable())
            return finish(SplitOutcome::RecoveryUnavailable);
        recoveryPlan = PlanRecovery(pieceSize, size, lostPieces);
        if (!recoveryPlan) {
            report.piece = sourcePath;
            return finish(SplitOutcome::TooManyRecoverySlices);
        }
    }
    // A placement that a kill or a failure left unfinished is finished first: the set it leaves
    // is the one this split finds.
    {
        const PlacementLock lock(setPath, options.stop, waitingTold(options, 0));
        if (lock.stopped())
            return finish(SplitOutcome::SplitCancelled);
        const auto recovery = FinishInterruptedPlacements(setPath);
        if (!recovery.earlierSetAside.empty() || !recovery.unfinishedElsewhere.empty()) {
            const bool aside = !recovery.earlierSetAside.empty();
            report.piece = platform::NameOf(sourcePath);
            report.asideFolder =
                platform::NameOf(aside ? recovery.earlierSetAside : recovery.unfinishedElsewhere);
            report.holder = recovery.holder;
            report.blocking = recovery.blockedAt;
            return finish(aside ? SplitOutcome::EarlierSetAside
                                : SplitOutcome::UnfinishedSplitElsewhere);
        }
    }
    const FolderSurvey survey = surveyFolder(setPath, count);
    if (survey.blocked)
        return finish(SplitOutcome::SplitWriteError);
    const bool earlierSet = survey.earlierSet;
    // With no earlier set to keep, an older record and recovery files go before the first piece
    // is written.
    if (!earlierSet && !removed(RecordPathOf(setPath))) {
        report.writeFailure = platform::LastWriteFailure();
        return finish(SplitOutcome::SplitWriteError);
    }
    if (!earlierSet)
        for (const std::string& part : survey.earlierRecovery)
            if (!removed(RecoveryPathOf(setPath, part))) {
                report.writeFailure = platform::LastWriteFailure();
                return finish(SplitOutcome::SplitWriteError);
            }

    // A source whose times cannot show a write is hashed as it is cut, record or not, so that it
    // can be confirmed by reading it again. Its hash must be of the bytes the pieces received, not
    // of a second read beside a kernel copy, which a write in between would make agree with the
    // source again: so it is copied through the buffer that is hashed.
    // A block device tells no times at all of writes through it or its backing file: it is
    // always confirmed (one more read, for devices only).
    const bool device = facts.kind == platform::FileKind::BlockDevice;
    const bool confirm = count > 0 && (device || (facts.kind == platform::FileKind::Regular &&
                                                  timesMayHideWrites(facts, started)));
    // The recovery files are computed from the bytes as the pieces receive them: the copy goes
    // through memory. Their slices' order is fixed by the pieces' heads, read first.
    std::unique_ptr<RecoveryBuilder> recovery;
    if (recoveryPlan) {
        std::vector<RecoveryPiece> heads;
        const auto read = ReadPieceHeads(
            source.get(), pieceSize, size, count,
            [&](std::int64_t i) { return platform::NameOf(PiecePath(setPath, i)); }, options.stop,
            heads);
        if (read == RecoveryStatus::Stopped)
            return finish(SplitOutcome::SplitCancelled);
        if (read != RecoveryStatus::Done) { // a source cut short since it was opened has changed
            if (unchangedSince(source.get(), sourcePath, facts))
                return finish(SplitOutcome::SplitReadError);
            report.piece = sourcePath;
            return finish(SplitOutcome::SourceChanged);
        }
        recovery = std::make_unique<RecoveryBuilder>(*recoveryPlan, std::move(heads));
    }
    SplitOptions copying = options;
    copying.kernelCopy = options.kernelCopy && !confirm && !recovery;
    PieceWriter writer(setPath, source.get(), size, pieceSize, facts.permissions, survey, copying);
    writer.recoverWith(recovery.get());
    SplitOutcome outcome = SplitOutcome::SplitDone;
    // An exception on its way to the window (the progress view's, or no memory) takes what was
    // written with it; once the placement begins, its journal answers for the names instead.
    try {
        // Over an earlier set the journal needs the new pieces' hashes, record or not.
        outcome = writer.writeAll(count, (options.writeRecord && count > 0) || confirm ||
                                             (earlierSet && count > 0));
        if (outcome == SplitOutcome::SplitDone && !writer.finishHashing())
            outcome = SplitOutcome::SplitReadError;
        if (outcome == SplitOutcome::SplitDone && recovery)
            recovery->finish();
        // A failed read or write may be the trace of another program, or of another split of a
        // new file of this name, at work: the change is what the user needs to hear of. So is a
        // piece's head that the copy read otherwise than the read that ordered the slices.
        if (outcome != SplitOutcome::SplitCancelled &&
            (!unchangedSince(source.get(), sourcePath, facts) ||
             (outcome == SplitOutcome::SplitDone && recovery && !recovery->headsAsRead()) ||
             (outcome == SplitOutcome::SplitDone && confirm &&
              !sourceHashesAs(source.get(), size, *writer.digest(), options.stop)))) {
            outcome = StopRequested(options.stop) ? SplitOutcome::SplitCancelled
                                                  : SplitOutcome::SourceChanged;
            report.piece = sourcePath;
        }
        if (outcome == SplitOutcome::SplitDone && recovery)
            outcome = writer.writeRecovery();
        if (outcome == SplitOutcome::SplitDone && !options.writeRecord)
            writer.dropHashes();
        if (outcome == SplitOutcome::SplitDone && !writer.writeRecord())
            outcome = SplitOutcome::SplitWriteError;
    } catch (...) {
        writer.stopHashing();
        writer.removeWritten(false);
        throw;
    }
    std::int64_t kept = -1;
    std::string aside;
    // A stop asked for while the last hashes were taken still counts: once the pieces take
    // their names, there is nothing left to cancel.
    if (outcome == SplitOutcome::SplitDone && StopRequested(options.stop))
        outcome = SplitOutcome::SplitCancelled;
    if (outcome == SplitOutcome::SplitDone)
        outcome = writer.placeAll(count, kept, aside);
    if (outcome != SplitOutcome::SplitDone) {
        writer.stopHashing();
        writer.removeWritten();
        if (outcome == SplitOutcome::EarlierSetAside ||
            outcome == SplitOutcome::UnfinishedSplitElsewhere) {
            report.piece = platform::NameOf(sourcePath);
            report.asideFolder = platform::NameOf(aside);
            report.holder = writer.holder();
            report.blocking = writer.blocking();
        } else if (StopRequested(options.stop)) {
            outcome = SplitOutcome::SplitCancelled;
        } else if (outcome == SplitOutcome::SplitWriteError) {
            report.writeFailure = writer.writeFailure();
            // Told once this split's own pieces are gone: what the user has to work with.
            if (report.writeFailure == platform::WriteFailure::NoSpace) {
                report.neededBytes = size;
                report.freeBytes = platform::FreeSpaceIn(platform::FolderOf(setPath)).value_or(-1);
            }
        }
        return finish(outcome);
    }
    report.pieceCount = count;
    if (kept >= 0) {
        report.piece = platform::NameOf(PiecePath(setPath, kept));
        return finish(SplitOutcome::StalePieceKept);
    }
    return finish(SplitOutcome::SplitDone);
}

} // namespace engine
