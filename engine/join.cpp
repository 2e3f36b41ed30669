#include "engine/join.h"

#include "engine/join_rebuild.h"
#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/placement.h"
#include "engine/set_hashes.h"
#include "engine/set_listing.h"
#include "engine/set_record.h"
#include "engine/set_start.h"
#include "engine/staging_folder.h"
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "platform/output_file.h"

#include <algorithm>
#include <deque>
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

JoinReport ended(const JoinProblem& problem) {
    JoinReport report = ended(problem.outcome, problem.piece);
    report.recordCount = problem.recordCount;
    return report;
}

// The set a join or a check takes from the file it is given (which exists), or why there is
// none: a set is taken from its first file, whichever of its files was named.
std::optional<JoinReport> resolveStart(const std::string& start, const JoinOptions& options,
                                       SetStart& set) {
    set = SetStartOf(start, options.rules);
    if (set.first != start && !platform::FileExists(set.first))
        return ended(JoinOutcome::FirstPieceMissing, ExtractFileName(set.first, options.rules));
    return std::nullopt;
}

// Follows the set's chain from its first file while a file answers to the name, refusing
// chains the join could not complete or that would overwrite one of their own pieces.
std::optional<JoinReport> walkChain(const SetStart& set, const std::string& output,
                                    const JoinOptions& options, std::vector<ChainPiece>& chain) {
    const auto outputFacts = output.empty() ? std::nullopt : platform::FactsOf(output);
    std::string path = set.first;
    for (std::int64_t number = 0;; path = set.next(path, ++number, options.rules)) {
        if (StopRequested(options.stop))
            return ended(JoinOutcome::JoinCancelled);
        if (options.stage)
            options.stage(Stage::CheckingPieces, number, 0);
        const auto facts = platform::FactsOf(path);
        // The chain ends here; with no piece yet, the first file went since it was looked at.
        if (!facts || facts->kind == FileKind::Folder)
            return chain.empty() ? std::optional(ended(JoinOutcome::JoinFileMissing))
                                 : std::nullopt;
        if (facts->kind != FileKind::Regular)
            return ended(JoinOutcome::JoinOpenError);
        if (outputFacts && outputFacts->identity == facts->identity)
            return ended(JoinOutcome::OutputIsPiece);
        if (facts->size >= JoinPieceLimit)
            return ended(JoinOutcome::JoinPieceTooLarge);
        chain.push_back({path, *facts});
    }
}

// What the join can see of a broken set without a record: a gap before pieces that exist, or a
// piece whose length breaks the shape the split gives every set.
std::optional<JoinReport> checkSetShape(const SetStart& set, const std::vector<ChainPiece>& chain,
                                        const PathRules& rules) {
    const auto missing = static_cast<std::int64_t>(chain.size());
    if (set.anyFrom(missing + 1))
        return ended(JoinOutcome::JoinSetIncomplete, ExtractFileName(set.pathAt(missing), rules));

    const std::int64_t length = chain.front().facts.size;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const std::int64_t size = chain[i].facts.size;
        const bool last = i + 1 == chain.size();
        // No split and no volume tool writes an empty last piece: a copy that failed after
        // creating it did.
        if (last ? size > length || size == 0 : size != length)
            return ended(JoinOutcome::JoinSetDamaged, ExtractFileName(chain[i].path, rules), size,
                         length);
    }
    return std::nullopt;
}

// The set's record and what the chain's names already tell against it.
class RecordCheck {
public:
    RecordCheck(const std::string& firstPiece, const std::vector<ChainPiece>& chain,
                const PathRules& rules)
        : chain_(chain), rules_(rules) {
        // Only a chain that starts at a set's entry point has the record beside it.
        if (!platform::SameName(ExtractFileExt(firstPiece, rules), std::string(PieceSuffix) + "0"))
            return;
        const std::string base = SourcePathOf(firstPiece, rules);
        const std::string path = RecordPathOf(base);
        // Anything at the record's name counts: a folder there is no record the set can lack.
        if (!platform::EntryExists(path) && !platform::FactsOf(path))
            return;
        present_ = true;
        const auto found = static_cast<std::int64_t>(chain.size());
        // One piece line more than the chain is read, so a lost last piece is named with the
        // record's count; a record that goes on beyond it is read no further than the pieces
        // there reach.
        const auto read = [&](std::int64_t pieceLimit) {
            RecordFailure failure = RecordFailure::Unreadable;
            record_ = ReadRecord(path, ExtractFileName(base, rules), pieceLimit, &failure);
            // A record another action holds is a set in use, as a piece in use is.
            if (!record_)
                problems_.push_back({failure == RecordFailure::InUse
                                         ? JoinOutcome::JoinOpenError
                                         : JoinOutcome::RecordUnreadable,
                                     ExtractFileName(path, rules)});
            return record_.has_value();
        };
        if (!read(found + 1))
            return;
        // A gap before later pieces: the record is read as far as the pieces beyond it go, so
        // the missing piece is named with the record's own count.
        if (record_->listsMore)
            if (const auto beyond = PiecesFrom(base, found + 1);
                !beyond.empty() && !read(beyond.back() + 2))
                return;
        const auto listed = static_cast<std::int64_t>(record_->pieces.size());
        if (record_->listsMore) {
            problems_.push_back({JoinOutcome::RecordListsMore,
                                 ExtractFileName(PiecePath(base, found), rules), listed});
            record_.reset(); // its whole-file line was never read: nothing to compare
            return;
        }
        if (found < listed)
            problems_.push_back({JoinOutcome::RecordPieceMissing,
                                 ExtractFileName(PiecePath(base, found), rules), listed});
        else if (found > listed)
            problems_.push_back({JoinOutcome::PieceMismatch, nameOf(record_->pieces.size())});
    }

    bool present() const { return present_; }
    // Whether the bytes are to be hashed: the record could be read.
    bool hashes() const { return record_.has_value(); }
    std::vector<JoinProblem>& problems() { return problems_; }

    // Compares the hashes taken while the pieces were read with the record's lines; a piece in
    // `changedAfterCopy` (its index) was written to while it was copied, and matches nothing.
    void compare(const SetDigest& hashes, const std::vector<std::size_t>& changedAfterCopy = {}) {
        if (!record_)
            return;
        const std::size_t common = std::min(record_->pieces.size(), hashes.pieces().size());
        bool piecesMatch = true;
        std::vector<JoinProblem> found;
        for (std::size_t i = 0; i < common; ++i)
            if (hashes.changed(i) || hashes.pieces()[i] != record_->pieces[i] ||
                std::find(changedAfterCopy.begin(), changedAfterCopy.end(), i) !=
                    changedAfterCopy.end()) {
                found.push_back({JoinOutcome::PieceMismatch, nameOf(i)});
                piecesMatch = false;
            }
        if (piecesMatch && problems_.empty() && hashes.whole() != record_->whole)
            found.push_back({JoinOutcome::WholeMismatch, {}, 0});
        // Pieces in their order: a piece that differs comes before a missing one at the end.
        problems_.insert(problems_.begin(), found.begin(), found.end());
    }

private:
    std::string nameOf(std::size_t i) const { return ExtractFileName(chain_[i].path, rules_); }

    const std::vector<ChainPiece>& chain_;
    const PathRules& rules_;
    bool present_ = false;
    std::optional<SetRecord> record_;
    std::vector<JoinProblem> problems_;
};

// A piece as opened must be the one that was checked, not one another program put in its place.
JoinOutcome checkOpened(const OpenFile& piece, const FileFacts& facts, const ChainPiece& expected) {
    if (!piece.valid())
        return JoinOutcome::JoinOpenError;
    if (facts.identity != expected.facts.identity || facts.changed != expected.facts.changed)
        return JoinOutcome::JoinOpenError;
    if (facts.size != expected.facts.size)
        return JoinOutcome::JoinReadError;
    return JoinOutcome::JoinDone;
}

// The pieces' hashes (set_hashes.h). A hasher of its own keeps each piece open until it has
// read it, and few at a time.
class PieceHashes {
public:
    explicit PieceHashes(const StopRequest* stop) : hashes_(stop) {}

    // Called for each piece as it is about to be copied into `to` (invalid for a check), with
    // what was seen of it as it was opened: copy from the file returned.
    platform::FileHandle copying(OpenFile& piece, const FileFacts& facts, platform::FileHandle to,
                                 platform::BulkCopier& copier, const JoinOptions& options) {
        const std::int64_t length = facts.size, changed = facts.changed;
        // Where times keep whole seconds, a write beside a kernel copy may leave no trace in
        // them: the bytes are hashed as they are copied instead.
        hashes_.choose(piece.get(), to, options.kernelCopy && !platform::TimesAreCoarse(facts),
                       copier);
        if (hashes_.reader()) {
            held_.push_back(std::move(piece));
            hashes_.expect(held_.back().get(), length, changed);
            return held_.back().get();
        }
        hashes_.expect(piece.get(), length, changed);
        return piece.get();
    }
    // The piece was copied from `from`, opened as `facts` say: where the hasher reads it itself,
    // it is looked at again now that the copy has ended, since the hasher may have read it long
    // before (a slow copy) and a write in between would reach the output alone. Then closes what
    // the reader is through with, and waits for it where it lags far behind, so that few files
    // stay open.
    void copied(platform::FileHandle from, const FileFacts& facts, bool copying) {
        PieceHasher* reader = hashes_.reader();
        const std::size_t index = copiedCount_++;
        if (!reader)
            return;
        if (copying) {
            const auto now = platform::FactsOf(from);
            if (!now || now->changed != facts.changed || now->size != facts.size)
                changedAfterCopy_.push_back(index);
        }
        const std::size_t hashed =
            held_.size() < HeldLimit ? reader->hashed() : reader->waitUntilHashed(firstHeld_ + 1);
        for (; firstHeld_ < hashed; ++firstHeld_)
            held_.pop_front();
    }
    bool finish() { return hashes_.finish(); }
    const SetDigest& digest() const { return hashes_.digest(); }
    const std::vector<std::size_t>& changedAfterCopy() const { return changedAfterCopy_; }

private:
    static constexpr std::size_t HeldLimit = 16;

    std::deque<OpenFile>
        held_; // declared before the hashes, whose reader must end before they close
    std::size_t firstHeld_ = 0; // the count of pieces given to the reader before held_.front()
    std::size_t copiedCount_ = 0;
    std::vector<std::size_t> changedAfterCopy_; // pieces, in order; seldom any
    SetHashes hashes_;
};

// Moves the pieces into `to`, or only reads them where `to` is invalid (a check), hashing them
// when there is a record.
JoinOutcome appendPieces(const std::vector<ChainPiece>& chain, std::int64_t total,
                         platform::FileHandle to, PieceHashes* hasher, const JoinOptions& options) {
    platform::BulkCopier copier(ProgressOf(options.progress, total), options.kernelCopy,
                                StopCheckOf(options.stop));
    std::int64_t given = 0; // a check's progress: the bytes handed to the hasher, a few ahead
    for (const ChainPiece& expected : chain) {
        if (StopRequested(options.stop))
            return JoinOutcome::JoinCancelled;
        FileFacts facts;
        OpenFile piece(platform::FileOpen(expected.path, &facts));
        if (const auto outcome = checkOpened(piece, facts, expected);
            outcome != JoinOutcome::JoinDone)
            return outcome;
        const platform::FileHandle from =
            hasher ? hasher->copying(piece, expected.facts, to, copier, options) : piece.get();
        // At the output's own position: a shared descriptor (standard output) may stand anywhere.
        const auto status =
            to == platform::InvalidHandle
                ? platform::CopyStatus::Done
                : copier.copy(from, 0, to, platform::BulkCopier::AtPosition, expected.facts.size);
        switch (status) {
        case platform::CopyStatus::Done:
            break;
        case platform::CopyStatus::ReadFailed:
            return JoinOutcome::JoinReadError;
        case platform::CopyStatus::WriteFailed:
            return JoinOutcome::JoinWriteError;
        case platform::CopyStatus::Stopped:
            return JoinOutcome::JoinCancelled;
        }
        if (hasher)
            hasher->copied(from, expected.facts, to != platform::InvalidHandle);
        given += expected.facts.size;
        if (to == platform::InvalidHandle && options.progress)
            options.progress(given, total);
    }
    return JoinOutcome::JoinDone;
}

// A failure that a stop request caused (an interrupted open or write) is the stop's doing.
JoinOutcome asStopped(JoinOutcome outcome, const JoinOptions& options) {
    return StopRequested(options.stop) ? JoinOutcome::JoinCancelled : outcome;
}

// Pieces a split writes under their own names have no entry point beside them until they are
// all complete, and a record counts every piece of its set; a chain with neither (one taken as
// named, or a set without a record) could still meet a piece a split is writing, which only that
// split's lock on its staging folder tells. Looked at after the walk: a split that began later
// found the chain's pieces as an earlier set and writes none of their names.
bool mayMeetPieceBeingWritten(const SetStart& set, const std::vector<ChainPiece>& chain,
                              const RecordCheck& record) {
    return set.form != SetForm::Volumes && chain.size() > 1 && !record.hashes() &&
           StagingFolder::SplitRunning(set.base);
}

// What the walk and the record say before any byte is moved: a refusal, or nothing.
std::optional<JoinReport> checkBeforeCopy(const SetStart& set, const std::vector<ChainPiece>& chain,
                                          RecordCheck& record, const JoinOptions& options) {
    if (mayMeetPieceBeingWritten(set, chain, record))
        return ended(JoinOutcome::JoinOpenError);
    if (options.force)
        return std::nullopt;
    if (!record.problems().empty())
        return ended(record.problems().front());
    if (!record.present())
        return checkSetShape(set, chain, options.rules);
    return std::nullopt;
}

// Reads the pieces (into `output` when there is one) and compares them with the record.
JoinOutcome moveAndHash(const std::vector<ChainPiece>& chain, std::int64_t total,
                        platform::FileHandle output, RecordCheck& record,
                        const JoinOptions& options) {
    std::optional<PieceHashes> hasher;
    if (record.hashes())
        hasher.emplace(options.stop);
    const JoinOutcome outcome =
        appendPieces(chain, total, output, hasher ? &*hasher : nullptr, options);
    if (outcome != JoinOutcome::JoinDone)
        return outcome;
    if (hasher) {
        if (!hasher->finish())
            return JoinOutcome::JoinReadError;
        record.compare(hasher->digest(), hasher->changedAfterCopy());
    }
    return JoinOutcome::JoinDone;
}

// The check pass before an output that is written in place: the whole set is read and hashed,
// and compared with its record, writing nothing. Its progress is the first half of the action's.
std::optional<JoinReport> checkPass(const std::vector<ChainPiece>& chain, std::int64_t total,
                                    RecordCheck& record, const JoinOptions& options) {
    JoinOptions checking = options;
    if (options.progress)
        checking.progress = [&options](std::int64_t done, std::int64_t all) {
            options.progress(done, 2 * all);
        };
    if (const auto outcome = moveAndHash(chain, total, platform::InvalidHandle, record, checking);
        outcome != JoinOutcome::JoinDone)
        return ended(asStopped(outcome, options));
    if (!record.problems().empty())
        return ended(record.problems().front());
    return std::nullopt;
}

// A piece of the chain is no longer what the walk saw: replaced, written to, cut or gone.
bool setChangedSince(const std::vector<ChainPiece>& chain) {
    for (const ChainPiece& piece : chain) {
        const auto now = platform::FactsOf(piece.path);
        if (!now || now->identity != piece.facts.identity || now->changed != piece.facts.changed ||
            now->size != piece.facts.size)
            return true;
    }
    return false;
}

// The copy after a check pass: the second half of the action's progress.
JoinOptions withProgressAfterCheck(const JoinOptions& options, std::int64_t total) {
    JoinOptions copying = options;
    if (options.progress)
        copying.progress = [&options, total](std::int64_t done, std::int64_t) {
            options.progress(total + done, 2 * total);
        };
    return copying;
}

JoinReport finished(const SetStart& set, const std::vector<ChainPiece>& chain, std::int64_t total,
                    RecordCheck& record) {
    JoinReport report =
        record.problems().empty() ? ended(JoinOutcome::JoinDone) : ended(record.problems().front());
    report.firstPiece = chain.empty() ? std::string() : chain.front().path;
    report.forcedPast = record.problems();
    report.checkedAgainstRecord = record.hashes();
    report.otherToolsVolumes = set.form == SetForm::Volumes;
    report.pieceCount = static_cast<std::int64_t>(chain.size());
    report.bytes = total;
    return report;
}

// The set's record is part of the set: an output written over it would take the check with it.
bool outputIsRecord(const std::string& firstPiece, const std::string& output,
                    const PathRules& rules) {
    const auto outputFacts = platform::FactsOf(output);
    const auto recordFacts = platform::FactsOf(RecordPathOf(SourcePathOf(firstPiece, rules)));
    return outputFacts && recordFacts && outputFacts->identity == recordFacts->identity;
}

std::int64_t totalOf(const std::vector<ChainPiece>& chain) {
    std::int64_t total = 0;
    for (const ChainPiece& piece : chain)
        total += piece.facts.size;
    return total;
}

// A split of the set's name that a kill or a failure left in the middle of its placement is
// finished first, so the set found is the earlier one whole, or the new one.
std::optional<JoinReport> finishPlacementOf(const std::string& firstPiece, const PathRules& rules,
                                            const StopRequest* stop, const StageProgress& stage) {
    const auto digits = platform::AfterPrefix(ExtractFileExt(firstPiece, rules), PieceSuffix);
    if (!digits || digits->empty() || digits->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::string source = SourcePathOf(firstPiece, rules);
    // A split that puts a set of the name in place now is waited for.
    const PlacementLock lock(source, stop, [&stage] {
        if (stage)
            stage(Stage::WaitingForOther, 0, 0);
    });
    if (lock.stopped())
        return ended(JoinOutcome::JoinCancelled);
    const PlacementRecovery recovery = FinishInterruptedPlacements(source);
    if (!recovery.earlierSetAside.empty()) {
        JoinReport report = ended(JoinOutcome::EarlierSetAside, ExtractFileName(source, rules));
        report.asideFolder = platform::NameOf(recovery.earlierSetAside);
        report.blocking = recovery.blockedAt;
        return report;
    }
    // Without its entry point the set may be in the middle of a placement this action cannot
    // finish: that, not a missing file, is what the user needs to hear of.
    const std::string& held =
        recovery.unfinishedElsewhere.empty() ? recovery.running : recovery.unfinishedElsewhere;
    if (!held.empty() && !platform::FileExists(PiecePath(source, 0))) {
        JoinReport report = ended(JoinOutcome::SetHeldBySplit, ExtractFileName(source, rules));
        report.asideFolder = platform::NameOf(held);
        report.holder = recovery.unfinishedElsewhere.empty() ? std::string() : recovery.holder;
        return report;
    }
    // The file named was one of the new pieces the roll-back has just taken back: not a missing
    // file, but a split that did not happen.
    if (recovery.undone && !platform::FileExists(firstPiece)) {
        JoinReport report =
            ended(JoinOutcome::InterruptedSplitUndone, ExtractFileName(firstPiece, rules));
        report.setName = ExtractFileName(source, rules);
        if (platform::FileExists(PiecePath(source, 0)))
            report.standing = ExtractFileName(PiecePath(source, 0), rules);
        return report;
    }
    return std::nullopt;
}

// The join of the set as it stands, or why not.
JoinReport joinAsItStands(const std::string& startAsNamed, const std::string& outputAsNamed,
                          const JoinOptions& options) {
    // Spelled as their folders list them: where the file system ignores case, "MOVIE.AVI.3H0" is
    // the entry point of movie.avi's set, with its record, and "MOVIE.AVI.3H1" one of its pieces.
    std::string start = platform::AsListed(startAsNamed);
    const std::string outputPath = platform::AsListed(outputAsNamed);
    if (start.empty())
        return ended(JoinOutcome::NoJoinFile);
    // Whichever piece is named: the placement's business is its set's, the entry point's too.
    if (auto aside = finishPlacementOf(start, options.rules, options.stop, options.stage))
        return *aside;
    // Spelled again: a set put back under the spelling its split gave it.
    start = platform::AsListed(startAsNamed);
    if (!platform::FileExists(start))
        return ended(JoinOutcome::JoinFileMissing);
    if (outputPath.empty())
        return ended(JoinOutcome::NoOutputFolder);
    SetStart set;
    if (auto refusal = resolveStart(start, options, set))
        return *refusal;
    const std::string& firstPiece = set.first;

    std::vector<ChainPiece> chain;
    if (auto refusal = walkChain(set, outputPath, options, chain))
        return *refusal;
    if (outputIsRecord(firstPiece, outputPath, options.rules))
        return ended(JoinOutcome::OutputIsPiece);
    RecordCheck record(firstPiece, chain, options.rules);
    if (auto refusal = checkBeforeCopy(set, chain, record, options))
        return *refusal;
    const std::int64_t total = totalOf(chain);

    // An output that keeps whatever it is given (a device, a pipe, a terminal) is written only
    // after a check pass: looked at before it is opened, since a pipe's open may wait for its
    // reader, and again once it is open, in case another file took the name meanwhile.
    const bool checkFirst = record.hashes() && !options.force;
    bool checked = false;
    if (checkFirst && platform::OutputWritesInPlace(outputPath)) {
        if (auto refusal = checkPass(chain, total, record, options))
            return *refusal;
        checked = true;
    }
    // Looked at before the output is opened: a pipe's open may wait for its reader.
    if (StopRequested(options.stop))
        return ended(JoinOutcome::JoinCancelled);
    platform::OutputFile output;
    if (!output.open(outputPath, StopCheckOf(options.stop)))
        return ended(asStopped(JoinOutcome::JoinWriteError, options));
    if (checkFirst && !checked && output.writesInPlace()) {
        if (auto refusal = checkPass(chain, total, record, options))
            return *refusal;
        checked = true;
    }
    // After a check pass the record has no problems left, so any the copy finds are new.
    JoinOutcome outcome = moveAndHash(chain, total, output.handle(), record,
                                      checked ? withProgressAfterCheck(options, total) : options);
    // The bytes given to an output written in place differ from those just checked, or a piece
    // changed before the copy reached it, when the output already held what came before.
    const bool changedUnderCopy =
        outcome == JoinOutcome::JoinDone
            ? !record.problems().empty()
            : (outcome == JoinOutcome::JoinOpenError || outcome == JoinOutcome::JoinReadError) &&
                  setChangedSince(chain);
    if (checked && changedUnderCopy)
        return ended(JoinOutcome::OutputFromChangedSet, ExtractFileName(outputPath, options.rules));
    // A set that differs from its record never takes the output's name, unless forced.
    if (outcome == JoinOutcome::JoinDone && !options.force && !record.problems().empty()) {
        output.discard();
        return ended(record.problems().front());
    }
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
        return ended(asStopped(outcome, options));
    }
    return finished(set, chain, total, record);
}

} // namespace

JoinReport JoinFiles(const std::string& startAsNamed, const std::string& outputAsNamed,
                     const JoinOptions& options) {
    // A forced join takes the set as it stands; otherwise a broken set may yet be joined whole
    // from the recovery files beside it.
    if (options.force || outputAsNamed.empty())
        return joinAsItStands(startAsNamed, outputAsNamed, options);
    const SetStart set = SetStartOf(platform::AsListed(startAsNamed), options.rules);
    const std::string output = platform::AsListed(outputAsNamed);
    // Without a record the join sees only sizes: recovery files beside the set are asked first,
    // before anything is written, whether it is whole (once a placement of its name is settled).
    if (!platform::EntryExists(RecordPathOf(set.base)) && HasRecoveryFiles(set) &&
        !finishPlacementOf(platform::AsListed(startAsNamed), options.rules, options.stop,
                           options.stage))
        if (const auto broken = BrokenByRecoveryFiles(set, options))
            return broken->outcome == JoinOutcome::JoinCancelled
                       ? *broken
                       : JoinFromRecoveryFiles(set, output, options, *broken);
    const JoinReport report = joinAsItStands(startAsNamed, outputAsNamed, options);
    if (!RefusalOfBrokenSet(report))
        return report;
    return JoinFromRecoveryFiles(set, output, options, report);
}

std::optional<JoinReport> SettlePlacementOf(const std::string& piece, const JoinOptions& options) {
    return finishPlacementOf(platform::AsListed(piece), options.rules, options.stop, options.stage);
}

bool OutputIsFileOfSet(const std::string& startAsNamed, const std::string& outputAsNamed,
                       const JoinOptions& options) {
    const std::string start = platform::AsListed(startAsNamed);
    const std::string output = platform::AsListed(outputAsNamed);
    SetStart set;
    if (start.empty() || output.empty() || resolveStart(start, options, set))
        return false;
    // The join's own walk and record check, so the two can never tell it apart.
    std::vector<ChainPiece> chain;
    const auto refusal = walkChain(set, output, options, chain);
    return (refusal && refusal->outcome == JoinOutcome::OutputIsPiece) ||
           outputIsRecord(set.first, output, options.rules);
}

JoinReport VerifySet(const std::string& startAsNamed, const JoinOptions& options) {
    std::string start = platform::AsListed(startAsNamed);
    if (start.empty())
        return ended(JoinOutcome::NoJoinFile);
    // Whichever piece is named: the placement's business is its set's, the entry point's too.
    if (auto aside = finishPlacementOf(start, options.rules, options.stop, options.stage))
        return *aside;
    // Spelled again: a set put back under the spelling its split gave it.
    start = platform::AsListed(startAsNamed);
    if (!platform::FileExists(start))
        return ended(JoinOutcome::JoinFileMissing);
    SetStart set;
    if (auto refusal = resolveStart(start, options, set))
        return *refusal;
    std::vector<ChainPiece> chain;
    if (auto refusal = walkChain(set, {}, options, chain))
        return *refusal;
    RecordCheck record(set.first, chain, options.rules);
    JoinOptions checking = options;
    checking.force = false;
    if (auto refusal = checkBeforeCopy(set, chain, record, checking))
        return *refusal;
    const std::int64_t total = totalOf(chain);
    if (const auto outcome = moveAndHash(chain, total, platform::InvalidHandle, record, checking);
        outcome != JoinOutcome::JoinDone)
        return ended(asStopped(outcome, options));
    if (!record.problems().empty())
        return ended(record.problems().front());
    return finished(set, chain, total, record);
}

} // namespace engine
