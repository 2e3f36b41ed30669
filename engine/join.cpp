#include "engine/join.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/set_listing.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/output_file.h"

#include <optional>
#include <vector>

namespace engine {
namespace {

using platform::FileFacts;
using platform::FileKind;

struct ChainPiece {
    std::string path;
    FileFacts facts;
};

JoinReport ended(JoinOutcome outcome, std::string piece = {}, std::int64_t pieceBytes = 0,
                 std::int64_t expectedBytes = 0) {
    JoinReport report;
    report.outcome = outcome;
    report.piece = std::move(piece);
    report.pieceBytes = pieceBytes;
    report.expectedBytes = expectedBytes;
    return report;
}

// Follows the successor rule from the first piece while a file answers to the name, refusing
// chains the join could not complete or that would overwrite one of their own pieces.
std::optional<JoinReport> walkChain(const std::string& firstPiece, const std::string& output,
                                    const JoinOptions& options, std::vector<ChainPiece>& chain) {
    const auto outputFacts = platform::FactsOf(output);
    std::string path = firstPiece;
    for (std::int64_t number = 0;; path = NextPiecePath(path, ++number, options.rules)) {
        if (StopRequested(options.stop))
            return ended(JoinOutcome::JoinCancelled);
        const auto facts = platform::FactsOf(path);
        if (!facts || facts->kind == FileKind::Folder)
            return std::nullopt;
        if (facts->kind != FileKind::Regular)
            return ended(JoinOutcome::JoinOpenError);
        if (outputFacts && outputFacts->identity == facts->identity)
            return ended(JoinOutcome::OutputIsPiece);
        if (facts->size >= JoinPieceLimit)
            return ended(JoinOutcome::JoinPieceTooLarge);
        chain.push_back({path, *facts});
    }
}

// What the join can see of a broken set, although the format has no header: a gap before
// pieces that exist, or a piece whose length breaks the shape the split gives every set.
std::optional<JoinReport> checkSetShape(const std::string& firstPiece,
                                        const std::vector<ChainPiece>& chain,
                                        const PathRules& rules) {
    const auto missing = static_cast<std::int64_t>(chain.size());
    const std::string base = SourcePathOf(firstPiece, rules);
    if (!PiecesFrom(base, missing + 1).empty())
        return ended(JoinOutcome::JoinSetIncomplete,
                     ExtractFileName(PiecePath(base, missing), rules));

    const std::int64_t length = chain.front().facts.size;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const std::int64_t size = chain[i].facts.size;
        const bool last = i + 1 == chain.size();
        if (last ? size > length : size != length)
            return ended(JoinOutcome::JoinSetDamaged, ExtractFileName(chain[i].path, rules), size,
                         length);
    }
    return std::nullopt;
}

JoinOutcome appendPieces(const std::vector<ChainPiece>& chain, std::int64_t total,
                         platform::FileHandle to, const JoinOptions& options) {
    platform::BulkCopier copier(ProgressOf(options.progress, total), options.kernelCopy,
                                StopCheckOf(options.stop));
    for (const ChainPiece& expected : chain) {
        if (StopRequested(options.stop))
            return JoinOutcome::JoinCancelled;
        OpenFile piece(platform::FileOpen(expected.path));
        if (!piece.valid())
            return JoinOutcome::JoinOpenError;
        // The set must be the one that was checked, not one another program put in its place.
        const auto facts = platform::FactsOf(piece.get());
        if (!facts || facts->identity != expected.facts.identity ||
            facts->changed != expected.facts.changed)
            return JoinOutcome::JoinOpenError;
        if (facts->size != expected.facts.size)
            return JoinOutcome::JoinReadError;
        // At the output's own position: a shared descriptor (standard output) may stand anywhere.
        switch (copier.copy(piece.get(), 0, to, platform::BulkCopier::AtPosition, facts->size)) {
        case platform::CopyStatus::Done:
            break;
        case platform::CopyStatus::ReadFailed:
            return JoinOutcome::JoinReadError;
        case platform::CopyStatus::WriteFailed:
            return JoinOutcome::JoinWriteError;
        case platform::CopyStatus::Stopped:
            return JoinOutcome::JoinCancelled;
        }
    }
    return JoinOutcome::JoinDone;
}

} // namespace

JoinReport JoinFiles(const std::string& firstPiece, const std::string& outputPath,
                     const JoinOptions& options) {
    if (firstPiece.empty())
        return ended(JoinOutcome::NoJoinFile);
    if (!platform::FileExists(firstPiece))
        return ended(JoinOutcome::JoinFileMissing);
    if (outputPath.empty())
        return ended(JoinOutcome::NoOutputFolder);

    std::vector<ChainPiece> chain;
    if (auto refusal = walkChain(firstPiece, outputPath, options, chain))
        return *refusal;
    if (!options.force)
        if (auto refusal = checkSetShape(firstPiece, chain, options.rules))
            return *refusal;

    std::int64_t total = 0;
    for (const ChainPiece& piece : chain)
        total += piece.facts.size;

    // A failure that a stop request caused (an interrupted open or write) is the stop's doing.
    auto failed = [&options](JoinOutcome outcome) {
        return ended(StopRequested(options.stop) ? JoinOutcome::JoinCancelled : outcome);
    };
    // Looked at before the output is opened: an output written in place is emptied by that, and
    // a pipe's open may wait for its reader.
    if (StopRequested(options.stop))
        return ended(JoinOutcome::JoinCancelled);
    platform::OutputFile output;
    if (!output.open(outputPath, StopCheckOf(options.stop)))
        return failed(JoinOutcome::JoinWriteError);
    JoinOutcome outcome = appendPieces(chain, total, output.handle(), options);
    if (outcome == JoinOutcome::JoinDone) {
        const platform::CommitResult placed = output.commit();
        if (placed.status == platform::CommitStatus::PartlyOverwritten) {
            JoinReport report = ended(JoinOutcome::OutputPartlyOverwritten,
                                      ExtractFileName(outputPath, options.rules));
            report.keptAs = placed.keptAs;
            return report;
        }
        if (!placed) // a copy that a stop ended before it began is the stop's doing, as below
            outcome = JoinOutcome::JoinWriteError;
    }
    if (outcome != JoinOutcome::JoinDone) {
        output.discard();
        return failed(outcome);
    }
    JoinReport report = ended(outcome);
    report.pieceCount = static_cast<std::int64_t>(chain.size());
    report.bytes = total;
    return report;
}

} // namespace engine
