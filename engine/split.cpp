#include "engine/split.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/str_to_float.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

using platform::FileHandle;

// Piece count for `size` bytes: the last piece holds the remainder, an empty source has none.
std::int64_t piecesFor(std::int64_t size, std::int64_t pieceSize) {
    return size / pieceSize + (size % pieceSize != 0);
}

bool anyPieceIsTheSource(const std::string& source, const platform::FileIdentity& identity,
                         std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const auto facts = platform::FactsOf(PiecePath(source, i));
        if (facts && facts->identity == identity)
            return true;
    }
    return false;
}

void removePieces(const std::string& source, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        platform::DeleteFile(PiecePath(source, i));
}

// Older pieces that would continue the new set's chain would be joined onto it.
void removeStaleTail(const std::string& source, std::int64_t firstStale) {
    for (std::int64_t i = firstStale; platform::FileExists(PiecePath(source, i)); ++i)
        platform::DeleteFile(PiecePath(source, i));
}

SplitOutcome writePieces(const std::string& source, FileHandle from, std::int64_t size,
                         std::int32_t pieceSize, const SplitOptions& options) {
    platform::BulkCopier copier(ProgressOf(options.progress, size), options.kernelCopy);

    const std::int64_t count = piecesFor(size, pieceSize);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t offset = i * pieceSize;
        OpenFile piece(platform::FileCreate(PiecePath(source, i)));
        if (!piece.valid()) {
            removePieces(source, i);
            return SplitOutcome::SplitWriteError;
        }
        const auto status = copier.copy(from, offset, piece.get(), 0,
                                        std::min<std::int64_t>(pieceSize, size - offset));
        const bool closed = piece.close();
        if (status != platform::CopyStatus::Done || !closed) {
            removePieces(source, i + 1);
            return status == platform::CopyStatus::ReadFailed ? SplitOutcome::SplitReadError
                                                              : SplitOutcome::SplitWriteError;
        }
    }
    return SplitOutcome::SplitDone;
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
    const FileHandle from = platform::FileOpen(sourcePath);
    OpenFile source(from);
    if (!source.valid())
        return finish(SplitOutcome::SplitOpenError);
    const auto facts = platform::FactsOf(from);
    const std::int64_t size = platform::FileSeek(from, 0, platform::SeekOrigin::End);
    if (!facts || size < 0)
        return finish(SplitOutcome::SplitReadError);

    const std::int64_t count = piecesFor(size, pieceSize);
    if (anyPieceIsTheSource(sourcePath, facts->identity, count))
        return finish(SplitOutcome::SourceIsPiece);

    const SplitOutcome outcome = writePieces(sourcePath, from, size, pieceSize, options);
    if (outcome == SplitOutcome::SplitDone) {
        report.pieceCount = count;
        removeStaleTail(sourcePath, count);
    }
    return finish(outcome);
}

} // namespace engine
