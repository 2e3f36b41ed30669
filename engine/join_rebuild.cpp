/*
 * Joins a broken set through the PAR2 recovery files beside it, and tells a join that has no
 * record whether those files show a piece lost or damaged. Both entry points map the recovery's
 * file list onto the set's own names with setOrderOf. They give up, returning nothing or the
 * caller's refusal, when the two do not match exactly. JoinFromRecoveryFiles runs the recovery's
 * check, its rebuild and its write in that order, all under one progress counter. It hashes what
 * it writes so that the set's record, where there is one, can judge the output before it is
 * committed. Any failure after the output is opened discards it.
 */
#include "engine/join_rebuild.h"

#include "engine/par2_reading.h"
#include "engine/par2_repair.h"
#include "engine/piece_naming.h"
#include "engine/set_digest.h"
#include "engine/set_record.h"
#include "platform/file_functions.h"
#include "platform/output_file.h"
#include "platform/path_parts.h"
#include "platform/recovery_math.h"

#include <map>
#include <optional>
#include <vector>

namespace engine {
namespace {

// The set's files in its order, as indexes into the recovery's files: each of the set's names
// from the first up to the count the recovery files describe, and none of theirs left over.
std::optional<std::vector<std::size_t>> setOrderOf(const SetStart& set,
                                                   const SetRecovery& recovery) {
    // Keyed by NameKey, so two recovery files whose names give the same key collapse into one
    // entry, and the size test below then refuses the set.
    std::map<std::string, std::size_t> byName;
    for (std::size_t f = 0; f < recovery.files().size(); ++f)
        byName.emplace(platform::NameKey(recovery.files()[f].name), f);
    if (byName.size() != recovery.files().size())
        return std::nullopt;
    std::vector<std::size_t> order;
    // Walks exactly as many of the set's positions as there are recovery files, from position 0. A
    // set name that no recovery file carries ends the match.
    for (std::size_t i = 0; i < recovery.files().size(); ++i) {
        const std::string path = set.pathAt(static_cast<std::int64_t>(i));
        const auto found = byName.find(platform::NameKey(platform::NameOf(path)));
        if (found == byName.end())
            return std::nullopt;
        order.push_back(found->second);
    }
    return order;
}

// The output is none of the files the join reads: a piece (there or lost), the record, or a
// recovery file. By name, since a lost piece has no file, and by identity (a hard link).
bool outputIsFileRead(const std::string& output, const std::vector<std::string>& read) {
    // The output may not exist yet, leaving no facts; then only the name test below can match.
    const auto outputFacts = platform::FactsOf(output);
    for (const std::string& path : read) {
        // The name test catches a lost piece, which has no file whose identity could be compared.
        if (platform::InSameFolder(output, path) &&
            platform::SameName(platform::NameOf(output), platform::NameOf(path)))
            return true;
        const auto facts = platform::FactsOf(path);
        if (outputFacts && facts && facts->identity == outputFacts->identity)
            return true;
    }
    return false;
}

// A report with only its outcome and, where given, the piece's file name; every other field keeps
// its default.
JoinReport ended(JoinOutcome outcome, std::string piece = {}) {
    JoinReport report;
    report.outcome = outcome;
    report.piece = std::move(piece);
    return report;
}

// Writes `size` bytes at the output's position, write after write.
bool writeAll(platform::FileHandle to, const void* data, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size;) {
        const std::int64_t n =
            platform::FileWrite(to, at + done, static_cast<std::int64_t>(size - done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Sets taken as named are left out; the build must carry the recovery math, and at least one
// recovery file must lie beside the first piece.
bool HasRecoveryFiles(const SetStart& set) {
    return set.form != SetForm::AsNamed && platform::RecoveryMathAvailable() &&
           !par2::RecoveryFilesBeside(set.first).empty();
}

// Outcomes not listed, such as RecordListsMore, RecordUnreadable, a cancel or a write error, give
// false.
bool RefusalOfBrokenSet(const JoinReport& refusal) {
    switch (refusal.outcome) {
    case JoinOutcome::JoinFileMissing:
    case JoinOutcome::FirstPieceMissing:
    case JoinOutcome::JoinSetIncomplete:
    case JoinOutcome::JoinSetDamaged:
    case JoinOutcome::PieceMismatch:
    case JoinOutcome::RecordPieceMissing:
    case JoinOutcome::WholeMismatch:
    case JoinOutcome::PieceUnlikeRecoveryFiles:
        return true;
    default:
        return false;
    }
}

std::optional<JoinReport> BrokenByRecoveryFiles(const SetStart& set, const JoinOptions& options) {
    if (!HasRecoveryFiles(set))
        return std::nullopt;
    // Only the check runs here, with no progress reported; nothing is rebuilt or written.
    SetRecovery recovery(set.first);
    const auto order = setOrderOf(set, recovery);
    if (!order)
        return std::nullopt;
    recovery.check(options.stop);
    if (recovery.report().outcome == RepairOutcome::RepairCancelled)
        return ended(JoinOutcome::JoinCancelled);
    // NotEnough still marks which files are broken, so a lost piece is named even when it cannot
    // be rebuilt; any other outcome gives no verdict.
    if (recovery.report().outcome != RepairOutcome::RepairDone &&
        recovery.report().outcome != RepairOutcome::NotEnough)
        return std::nullopt;
    // The first broken file in the set's order is the one named.
    for (const std::size_t f : *order)
        if (recovery.files()[f].broken)
            return ended(JoinOutcome::PieceUnlikeRecoveryFiles, recovery.files()[f].name);
    return std::nullopt;
}

JoinReport JoinFromRecoveryFiles(const SetStart& set, const std::string& outputPath,
                                 const JoinOptions& options, const JoinReport& refusal) {
    if (!HasRecoveryFiles(set))
        return refusal;
    // Three passes over the set: the check, the rebuild, the copy into the output.
    std::int64_t total = 0, done = 0;
    // Each file is counted three times in the total, once for each pass, so a single counter spans
    // all three passes. `done` is capped at `total` so the reported progress never passes the
    // whole.
    const SetRecovery::Advance advance = [&](std::int64_t bytes) {
        done += bytes;
        if (options.progress)
            options.progress(std::min(done, total), total);
    };
    SetRecovery recovery(set.first);
    for (const SetRecovery::File& file : recovery.files())
        total += 3 * file.length;
    // A set of ours hands the check what its record vouches for; another tool's volumes are
    // checked with nothing vouched.
    recovery.check(options.stop, advance,
                   set.form == SetForm::Pieces ? VouchedByRecord(set.first) : VouchedFiles{});
    const RepairReport& found = recovery.report();
    if (found.outcome == RepairOutcome::RepairCancelled)
        return ended(JoinOutcome::JoinCancelled);
    // The caller's refusal stands, with the count of further whole files the rebuild would need.
    if (found.outcome == RepairOutcome::NotEnough) {
        JoinReport report = refusal;
        report.recoveryShortBy = found.filesShort;
        return report;
    }
    if (found.outcome != RepairOutcome::RepairDone)
        return refusal;
    // The order is taken again here, since the recovery's files are read afresh for this join.
    const auto order = setOrderOf(set, recovery);
    if (!order)
        return refusal;

    const std::string folder = platform::FolderOf(set.first);
    const std::string source = SourcePathOf(set.first, options.rules);
    // The list holds everything the join reads: each recovery file, each of the set's files, lost
    // ones included, and below the record.
    std::vector<std::string> read = par2::RecoveryFilesBeside(set.first);
    for (const std::size_t f : *order)
        read.push_back(folder + recovery.files()[f].name);
    // A set of ours is checked against its record too, where it has one.
    const std::string recordPath = RecordPathOf(source);
    std::optional<SetRecord> record;
    if (set.form == SetForm::Pieces && platform::EntryExists(recordPath)) {
        read.push_back(recordPath);
        // The record is read with a count one above the set's files. A record that lists more, or
        // a different number of pieces, keeps the refusal.
        record = ReadRecord(recordPath, ExtractFileName(source, options.rules),
                            static_cast<std::int64_t>(order->size()) + 1);
        if (!record || record->listsMore || record->pieces.size() != order->size())
            return refusal;
    }
    // Tested before the rebuild, so an output that is one of these files costs no rebuild work.
    if (outputIsFileRead(outputPath, read))
        return ended(JoinOutcome::OutputIsPiece);

    if (const RepairOutcome rebuilt = recovery.rebuild(options.stop, advance);
        rebuilt != RepairOutcome::RepairDone)
        return rebuilt == RepairOutcome::RepairCancelled ? ended(JoinOutcome::JoinCancelled)
                                                         : refusal;
    // A stop that comes after the rebuild leaves the output untouched, since it has not been
    // opened yet.
    if (StopRequested(options.stop))
        return ended(JoinOutcome::JoinCancelled);
    platform::OutputFile output;
    if (!output.open(outputPath, StopCheckOf(options.stop)))
        return ended(StopRequested(options.stop) ? JoinOutcome::JoinCancelled
                                                 : JoinOutcome::JoinWriteError);
    // The digest is told every file's length in the set's order before any bytes flow. It splits
    // the stream into per-piece hashes that are compared with the record's pieces.
    SetDigest digest;
    std::int64_t bytes = 0;
    for (const std::size_t f : *order) {
        digest.expect(recovery.files()[f].length);
        bytes += recovery.files()[f].length;
    }
    bool wrote = true;
    for (const std::size_t f : *order) {
        // The callback hashes each block, then writes it. It returns false on a failed write or a
        // stop, and `wrote` tells those two apart below.
        const RepairOutcome written = recovery.write(
            f,
            [&](const void* data, std::size_t size) {
                digest.bytesRead(static_cast<const char*>(data), static_cast<std::int64_t>(size));
                wrote = writeAll(output.handle(), data, size);
                return wrote && !StopRequested(options.stop);
            },
            options.stop, advance, platform::InvalidHandle, record.has_value());
        if (written == RepairOutcome::RepairDone)
            continue;
        // Every failure discards the output. A stop is reported first, then a failed write, and
        // only then a file that no longer matches its check.
        output.discard();
        if (StopRequested(options.stop))
            return ended(JoinOutcome::JoinCancelled);
        if (!wrote)
            return ended(JoinOutcome::JoinWriteError);
        // A piece changed since it was checked: what went into an output written in place
        // cannot be taken back.
        return output.writesInPlace() ? ended(JoinOutcome::OutputFromChangedSet,
                                              ExtractFileName(outputPath, options.rules))
                                      : refusal;
    }
    // The record has the last word: the rebuilt set must be the one it describes (each file's
    // own hash was left to it).
    if (record && (digest.pieces() != record->pieces || digest.whole() != record->whole)) {
        // An output written in place already holds the bytes, so it is named as built from a
        // changed set; otherwise the caller's refusal stands.
        const bool inPlace = output.writesInPlace();
        output.discard();
        return inPlace ? ended(JoinOutcome::OutputFromChangedSet,
                               ExtractFileName(outputPath, options.rules))
                       : refusal;
    }
    // A partial overwrite reports where the joined file is kept.
    const platform::CommitResult placed = output.commit();
    if (placed.status == platform::CommitStatus::PartlyOverwritten) {
        JoinReport report =
            ended(JoinOutcome::OutputPartlyOverwritten, ExtractFileName(outputPath, options.rules));
        report.keptAs = placed.keptAs;
        return report;
    }
    if (!placed)
        return ended(StopRequested(options.stop) ? JoinOutcome::JoinCancelled
                                                 : JoinOutcome::JoinWriteError);
    // `bytes` is the sum of the files' lengths, and the rebuilt count is the number of files the
    // check found broken.
    JoinReport report;
    report.outcome = JoinOutcome::JoinDone;
    report.firstPiece = set.first;
    report.pieceCount = static_cast<std::int64_t>(order->size());
    report.bytes = bytes;
    report.checkedAgainstRecord = record.has_value();
    report.otherToolsVolumes = set.form == SetForm::Volumes;
    report.rebuiltPieces = found.brokenFiles;
    return report;
}

} // namespace engine
