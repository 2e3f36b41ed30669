#include "engine/split.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/set_listing.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/str_to_float.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace engine {
namespace {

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
    const std::string prefix = platform::NameOf(source) + PieceSuffix;
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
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

class PieceWriter {
public:
    PieceWriter(const std::string& source, FileHandle from, std::int64_t size,
                std::int32_t pieceSize, unsigned mode, const SplitOptions& options)
        : source_(source), from_(from), size_(size), pieceSize_(pieceSize), mode_(mode),
          options_(options),
          copier_(ProgressOf(options.progress, size),
                  options.kernelCopy && pieceSize >= KernelCopyFrom, StopCheckOf(options.stop)) {
        if (pieceSize < KernelCopyFrom)
            copier_.readAhead();
    }

    // Pieces 1, 2, ... first, then the first piece, the set's entry point: a split that is
    // killed outright leaves no set that a join would start from.
    SplitOutcome writeAllButFirst(std::int64_t count) {
        if (!platform::DeleteFile(PiecePath(source_, 0)) && errno != ENOENT)
            return SplitOutcome::SplitWriteError; // a folder, or a folder we may not change
        for (std::int64_t i = 1; i < count; ++i)
            if (const auto outcome = write(i); outcome != SplitOutcome::SplitDone)
                return outcome;
        return SplitOutcome::SplitDone;
    }

    // The first piece is written without a name and named only when complete, so not even a
    // split killed while writing it leaves a short entry point.
    SplitOutcome writeFirst() {
        if (StopRequested(options_.stop))
            return SplitOutcome::SplitCancelled;
        const std::string path = PiecePath(source_, 0);
        OpenFile piece(platform::CreateUnnamedFileBeside(path, mode_));
        if (!piece.valid())
            return platform::NoUnnamedFiles(errno) ? write(0) : SplitOutcome::SplitWriteError;
        const auto outcome = copy(0, piece.get());
        if (outcome != SplitOutcome::SplitDone)
            return outcome;
        // Another program may have made the name meanwhile; it is replaced like any other.
        if (!platform::NameUnnamedFile(piece.get(), path) &&
            !(errno == EEXIST && platform::DeleteFile(path) &&
              platform::NameUnnamedFile(piece.get(), path)))
            return SplitOutcome::SplitWriteError;
        written_.push_back(0);
        return piece.close() ? SplitOutcome::SplitDone : SplitOutcome::SplitWriteError;
    }

    void removeWritten() {
        const auto total = static_cast<std::int64_t>(written_.size());
        std::int64_t removed = 0;
        for (const std::int64_t i : written_) {
            if (options_.stage)
                options_.stage(Stage::RemovingWritten, removed, total);
            platform::DeleteFile(PiecePath(source_, i));
            ++removed;
        }
        if (options_.stage && total > 0)
            options_.stage(Stage::RemovingWritten, total, total);
    }

private:
    SplitOutcome write(std::int64_t i) {
        if (StopRequested(options_.stop))
            return SplitOutcome::SplitCancelled;
        OpenFile piece(platform::CreateNewFile(PiecePath(source_, i), mode_));
        if (!piece.valid())
            return SplitOutcome::SplitWriteError;
        written_.push_back(i);
        const auto outcome = copy(i, piece.get());
        const bool closed = piece.close();
        return outcome == SplitOutcome::SplitDone && !closed ? SplitOutcome::SplitWriteError
                                                             : outcome;
    }

    SplitOutcome copy(std::int64_t i, FileHandle to) {
        const std::int64_t offset = i * pieceSize_;
        switch (copier_.copy(from_, offset, to, 0,
                             std::min<std::int64_t>(pieceSize_, size_ - offset))) {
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

    const std::string& source_;
    FileHandle from_;
    std::int64_t size_;
    std::int32_t pieceSize_;
    unsigned mode_;
    const SplitOptions& options_;
    platform::BulkCopier copier_;
    std::vector<std::int64_t> written_;
};

// Older pieces numbered from the new count on would be joined onto the new set, or make it
// look incomplete. Returns the first that stays although a join would count it.
std::optional<std::int64_t> removeStalePieces(const std::string& source, std::int64_t count) {
    std::optional<std::int64_t> kept;
    for (const std::int64_t i : PiecesFrom(source, count, Counted::AnyEntry))
        if (!platform::DeleteFile(PiecePath(source, i)) && !kept &&
            platform::FileExists(PiecePath(source, i)))
            kept = i;
    return kept;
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
    OpenFile source(platform::FileOpen(sourcePath));
    if (!source.valid())
        return finish(SplitOutcome::SplitOpenError);
    const auto facts = platform::FactsOf(source.get());
    if (!facts)
        return finish(SplitOutcome::SplitReadError);
    // A block device (a disk image) tells its size only by seeking to its end.
    const std::int64_t size = facts->kind == platform::FileKind::BlockDevice
                                  ? platform::FileSeek(source.get(), 0, platform::SeekOrigin::End)
                                  : facts->size;
    if (size < 0)
        return finish(SplitOutcome::SplitReadError);
    if (sourceIsOwnPiece(sourcePath))
        return finish(SplitOutcome::SourceIsPiece);

    if (size == 0 && sizeIsNotTheWholeStory(source.get()))
        return finish(SplitOutcome::SplitOpenError);

    const std::int64_t count = piecesFor(size, pieceSize);
    PieceWriter writer(sourcePath, source.get(), size, pieceSize, facts->mode & 0777, options);
    SplitOutcome outcome = writer.writeAllButFirst(count);
    // Older pieces go before the entry point comes, so a split killed in between leaves no set
    // that a join would lengthen with them.
    std::optional<std::int64_t> kept;
    if (outcome == SplitOutcome::SplitDone) {
        kept = removeStalePieces(sourcePath, count);
        if (count > 0)
            outcome = writer.writeFirst();
    }
    if (outcome != SplitOutcome::SplitDone) {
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
