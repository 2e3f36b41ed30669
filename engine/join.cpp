#include "engine/join.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"

#include <optional>
#include <vector>

namespace engine {
namespace {

using platform::FileKind;

struct Chain {
    std::vector<std::string> pieces;
    std::int64_t bytes = 0;
};

// Follows the successor rule from the first piece while a file answers to the name, refusing
// chains the join could not complete or that would overwrite one of their own pieces.
std::optional<JoinOutcome> walkChain(const std::string& firstPiece, const std::string& output,
                                     const PathRules& rules, Chain& chain) {
    const auto outputFacts = platform::FactsOf(output);
    std::string path = firstPiece;
    for (std::int64_t number = 0;; path = NextPiecePath(path, ++number, rules)) {
        const auto facts = platform::FactsOf(path);
        if (!facts || facts->kind == FileKind::Folder)
            return std::nullopt;
        if (outputFacts && outputFacts->identity == facts->identity)
            return JoinOutcome::OutputIsPiece;
        if (facts->size >= JoinPieceLimit)
            return JoinOutcome::JoinPieceTooLarge;
        chain.pieces.push_back(path);
        chain.bytes += facts->size;
    }
}

// Where the bytes go: a temporary file beside a regular output (moved into place at the end),
// or the output itself when it is a device or a pipe.
struct Destination {
    std::string temporaryPath;
    platform::FileHandle handle = platform::InvalidHandle;
};

std::optional<Destination> openDestination(const std::string& output) {
    const auto facts = platform::FactsOf(output);
    if (facts && facts->kind == FileKind::Folder)
        return std::nullopt;
    if (facts && facts->kind == FileKind::Other) {
        const auto handle = platform::FileCreate(output);
        if (handle == platform::InvalidHandle)
            return std::nullopt;
        return Destination{{}, handle};
    }
    auto temporary = platform::CreateTemporaryBeside(output);
    if (temporary.handle == platform::InvalidHandle)
        return std::nullopt;
    platform::CopyPermissions(output, temporary.handle);
    return Destination{temporary.path, temporary.handle};
}

JoinOutcome appendPieces(const Chain& chain, platform::FileHandle to, const JoinOptions& options,
                         std::int64_t& total) {
    platform::BulkCopier copier(ProgressOf(options.progress, chain.bytes), options.kernelCopy);

    for (const std::string& path : chain.pieces) {
        OpenFile piece(platform::FileOpen(path));
        if (!piece.valid())
            return JoinOutcome::JoinOpenError;
        const std::int64_t size = platform::FileSeek(piece.get(), 0, platform::SeekOrigin::End);
        if (size < 0)
            return JoinOutcome::JoinReadError;
        if (size >= JoinPieceLimit)
            return JoinOutcome::JoinPieceTooLarge;
        switch (copier.copy(piece.get(), 0, to, total, size)) {
        case platform::CopyStatus::Done:
            break;
        case platform::CopyStatus::ReadFailed:
            return JoinOutcome::JoinReadError;
        case platform::CopyStatus::WriteFailed:
            return JoinOutcome::JoinWriteError;
        }
        total += size;
    }
    return JoinOutcome::JoinDone;
}

} // namespace

static JoinReport ended(JoinOutcome outcome) {
    JoinReport report;
    report.outcome = outcome;
    return report;
}

JoinReport JoinFiles(const std::string& firstPiece, const std::string& outputPath,
                     const JoinOptions& options) {
    if (firstPiece.empty())
        return ended(JoinOutcome::NoJoinFile);
    if (!platform::FileExists(firstPiece))
        return ended(JoinOutcome::JoinFileMissing);
    if (outputPath.empty())
        return ended(JoinOutcome::NoOutputFolder);

    Chain chain;
    if (const auto refusal = walkChain(firstPiece, outputPath, options.rules, chain))
        return ended(*refusal);

    const auto destination = openDestination(outputPath);
    if (!destination)
        return ended(JoinOutcome::JoinWriteError);
    OpenFile output(destination->handle);
    const bool temporary = !destination->temporaryPath.empty();

    std::int64_t written = 0;
    JoinOutcome outcome = appendPieces(chain, output.get(), options, written);
    if (!output.close() && outcome == JoinOutcome::JoinDone)
        outcome = JoinOutcome::JoinWriteError;
    if (temporary && outcome == JoinOutcome::JoinDone &&
        !platform::RenameFile(destination->temporaryPath, outputPath))
        outcome = JoinOutcome::JoinWriteError;
    if (temporary && outcome != JoinOutcome::JoinDone)
        platform::DeleteFile(destination->temporaryPath);

    if (outcome != JoinOutcome::JoinDone)
        return ended(outcome);
    JoinReport report = ended(outcome);
    report.pieceCount = static_cast<std::int64_t>(chain.pieces.size());
    report.bytes = written;
    return report;
}

} // namespace engine
