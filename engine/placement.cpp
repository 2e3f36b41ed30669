#include "engine/placement.h"

#include "engine/open_file.h"
#include "engine/par2_naming.h"
#include "engine/piece_naming.h"
#include "engine/set_digest.h"
#include "engine/set_record.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

namespace engine {
namespace {

using platform::FileFailure;

// Version 2 keeps each new file's hash; a journal of version 1 (lengths only) is still read, and
// then no file at a set's name is ever taken for a new one.
constexpr const char* JournalHeaderV1 = "kerbolo placement 1";
constexpr const char* JournalHeader = "kerbolo placement 2";
constexpr const char* JournalEnd = "end";
constexpr const char* NoHash = "-";
// A journal names at most every piece a split can make, each in a short line.
constexpr std::int64_t JournalSizeLimit = std::int64_t{1} << 30; // some 60 million pieces
// The source line holds a file name in hex; every other line is far shorter.
constexpr std::size_t JournalLineLimit = 4096;

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<std::string> bytesOfHex(const std::string& text) {
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string hashText(const Hash128& hash) {
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high),
                  static_cast<unsigned long long>(hash.low));
    return text;
}

std::optional<Hash128> hashOfText(const std::string& text) {
    const auto bytes = bytesOfHex(text);
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    Hash128 hash;
    for (int i = 0; i < 8; ++i) {
        hash.high = hash.high << 8 | static_cast<unsigned char>((*bytes)[i]);
        hash.low = hash.low << 8 | static_cast<unsigned char>((*bytes)[8 + i]);
    }
    return hash;
}

// A recovery file's slot: this word, then its name after "NAME.3h.".
constexpr const char* RecoveryWord = "recovery:";

std::string slotLine(const PlacementSlot& slot) {
    const std::string number = slot.number == PlacementSlot::Record ? "record"
                               : slot.number == PlacementSlot::Recovery
                                   ? RecoveryWord + slot.recoveryName
                                   : std::to_string(slot.number);
    return number + (slot.earlier ? " 1" : " 0") + (slot.incoming ? " 1 " : " 0 ") +
           std::to_string(slot.incomingSize) + " " +
           (slot.incomingHash ? hashText(*slot.incomingHash) : NoHash) + "\n";
}

// A whole number of decimal digits, within its type.
std::optional<std::int64_t> wholeNumberOf(std::string_view text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : text)
        value = value * 10 + (digit - '0');
    return value;
}

// The words of a line, split at single spaces: at most five.
struct LineWords {
    std::array<std::string_view, 5> word;
    std::size_t count = 0;
};

std::optional<LineWords> wordsOf(std::string_view line) {
    LineWords words;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        if (words.count == words.word.size())
            return std::nullopt;
        words.word[words.count++] = line.substr(at, space - at);
        at = space + 1;
    }
    return words;
}

std::optional<PlacementSlot> slotOf(std::string_view line, bool withHash) {
    const auto words = wordsOf(line);
    if (!words || words->count != (withHash ? 5u : 4u))
        return std::nullopt;
    const auto& word = words->word;
    PlacementSlot slot;
    if (word[0] == "record") {
        slot.number = PlacementSlot::Record;
    } else if (word[0].starts_with(RecoveryWord)) {
        slot.number = PlacementSlot::Recovery;
        slot.recoveryName = std::string(word[0].substr(std::string_view(RecoveryWord).size()));
        if (!IsRecoveryNamePart(slot.recoveryName))
            return std::nullopt;
    } else if (const auto number = wholeNumberOf(word[0])) {
        slot.number = *number;
    } else {
        return std::nullopt;
    }
    const auto size = wholeNumberOf(word[3]);
    if ((word[1] != "0" && word[1] != "1") || (word[2] != "0" && word[2] != "1") || !size)
        return std::nullopt;
    slot.earlier = word[1] == "1";
    slot.incoming = word[2] == "1";
    slot.incomingSize = *size;
    if (withHash && word[4] != NoHash) {
        slot.incomingHash = hashOfText(std::string(word[4]));
        if (!slot.incomingHash)
            return std::nullopt;
    }
    return slot;
}

// Reads a journal's lines through a buffer of its own, so a journal of any length costs the same
// memory.
class JournalLines {
public:
    explicit JournalLines(const std::string& path) : file_(platform::FileOpen(path, &facts_)) {
        ok_ = file_.valid() && facts_.kind == platform::FileKind::Regular &&
              facts_.size <= JournalSizeLimit;
    }

    // The next line without its newline, good until the next call; nothing at the end, and for
    // a line cut short, too long or unreadable (failed() then tells).
    std::optional<std::string_view> next() {
        spanning_.clear();
        while (ok_) {
            if (at_ == filled_ && !refill())
                break;
            const char* begin = buffer_.data() + at_;
            const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', filled_ - at_));
            const std::size_t taken =
                newline ? static_cast<std::size_t>(newline - begin) : filled_ - at_;
            at_ += taken + (newline ? 1 : 0);
            if (newline && spanning_.empty())
                return std::string_view(begin, taken); // whole in the buffer, as most are
            spanning_.append(begin, taken);
            if (spanning_.size() > JournalLineLimit)
                ok_ = false;
            else if (newline)
                return std::string_view(spanning_);
        }
        if (!spanning_.empty())
            ok_ = false; // no newline at its end: cut short
        return std::nullopt;
    }
    bool failed() const { return !ok_; }

private:
    bool refill() {
        at_ = 0;
        filled_ = 0;
        const auto n = platform::FileRead(file_.get(), buffer_.data(),
                                          static_cast<std::int64_t>(buffer_.size()));
        if (n < 0)
            ok_ = false;
        filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return filled_ > 0;
    }

    platform::FileFacts facts_;
    OpenFile file_;
    bool ok_ = false;
    std::vector<char> buffer_ = std::vector<char>(64 << 10);
    std::size_t at_ = 0, filled_ = 0;
    std::string spanning_; // a line that the buffer's end cut in two
};

// Reads the journal at `path` through: its header into `journal`, each slot to `each` (when
// given). False unless it is whole: every line of its form, and the end line last.
bool readJournal(const std::string& path, PlacementJournal& journal,
                 const std::function<void(const PlacementSlot&)>& each) {
    JournalLines lines(path);
    const auto header = lines.next();
    if (!header || (*header != JournalHeader && *header != JournalHeaderV1))
        return false;
    const bool withHash = *header == JournalHeader;
    const auto source = lines.next();
    if (!source || source->substr(0, 7) != "source ")
        return false;
    const auto name = bytesOfHex(std::string(source->substr(7)));
    if (!name)
        return false;
    journal.sourceName = *name;
    for (auto line = lines.next(); line; line = lines.next()) {
        if (*line == JournalEnd)
            return !lines.next() && !lines.failed();
        const auto slot = slotOf(*line, withHash);
        if (!slot)
            return false;
        if (each)
            each(*slot);
    }
    return false; // cut short: written by a placement that never began
}

// The file at `path` holds `size` bytes that hash as `hash`. A link is never the file a placement
// made, whatever it leads to.
bool fileHashesAs(const std::string& path, std::int64_t size, const Hash128& hash) {
    if (platform::LinkTarget(path))
        return false;
    platform::FileFacts facts;
    OpenFile file(platform::FileOpen(path, &facts));
    if (!file.valid() || facts.kind != platform::FileKind::Regular || facts.size != size)
        return false;
    // Read to its end: a file that grew since its length was looked at is not the one placed.
    char extra;
    return HashOfFileStart(file.get(), size) == hash &&
           platform::FileReadAt(file.get(), &extra, 1, size) == 0;
}

// A rename that never replaces: what holds the other name is never lost.
bool moved(const std::string& from, const std::string& to) {
    return static_cast<bool>(platform::RenameNoReplace(from, to));
}

platform::FileResult movedAs(const std::string& from, const std::string& to) {
    return platform::RenameNoReplace(from, to);
}

// The names the placement takes last: the record, then the entry point.
bool namedLast(const PlacementSlot& slot) {
    return slot.number == PlacementSlot::Record || slot.number == 0;
}

// The slots in the order of the placement's steps: the pieces from 1 on and the older ones
// beyond the set, then the record, then the entry point.
std::vector<const PlacementSlot*> inPlacementOrder(const PlacementJournal& journal) {
    std::vector<const PlacementSlot*> order;
    const PlacementSlot* record = nullptr;
    const PlacementSlot* entry = nullptr;
    for (const PlacementSlot& slot : journal.slots) {
        if (slot.number == PlacementSlot::Record)
            record = &slot;
        else if (slot.number == 0)
            entry = &slot;
        else
            order.push_back(&slot);
    }
    for (const PlacementSlot* last : {record, entry})
        if (last)
            order.push_back(last);
    return order;
}

} // namespace

bool WriteJournal(const StagingFolder& folder, const PlacementJournal& journal) {
    // Written under a name of its own and renamed whole: a journal found is a whole one.
    const std::string draft = folder.journalPath() + ".new";
    OpenFile file(platform::CreateNewFile(draft, platform::Permissions{0600}));
    bool written = file.valid() && WriteWhole(file.get(), std::string(JournalHeader) + "\nsource " +
                                                              hexOf(journal.sourceName) + "\n");
    // In bounded batches: a set of millions of pieces needs no second copy of its journal.
    std::string batch;
    for (const PlacementSlot& slot : journal.slots) {
        batch += slotLine(slot);
        if (batch.size() >= (1u << 20)) {
            written = written && WriteWhole(file.get(), batch);
            batch.clear();
        }
    }
    written = written && WriteWhole(file.get(), batch + JournalEnd + "\n") &&
              platform::FlushFile(file.get());
    if (!file.close() || !written)
        return false;
    return platform::RenameFile(draft, folder.journalPath()) &&
           platform::FlushFolder(folder.handle());
}

std::optional<PlacementJournal> ReadJournal(const StagingFolder& folder) {
    PlacementJournal journal;
    journal.placed = platform::EntryExists(folder.placedPath());
    journal.readFrom = journal.placed ? folder.placedPath() : folder.journalPath();
    if (!readJournal(journal.readFrom, journal, {}))
        return std::nullopt;
    return journal;
}

bool ForEachSlot(const PlacementJournal& journal,
                 const std::function<void(const PlacementSlot&)>& each) {
    if (journal.readFrom.empty()) {
        for (const PlacementSlot& slot : journal.slots)
            each(slot);
        return true;
    }
    PlacementJournal again;
    return readJournal(journal.readFrom, again, each) && again.sourceName == journal.sourceName;
}

std::string Placement::setPathOf(const PlacementSlot& slot) const {
    if (slot.number == PlacementSlot::Recovery)
        return RecoveryPathOf(source_, slot.recoveryName);
    return slot.number == PlacementSlot::Record ? RecordPathOf(source_)
                                                : PiecePath(source_, slot.number);
}

std::string Placement::incomingPathOf(const PlacementSlot& slot) const {
    if (slot.number == PlacementSlot::Recovery)
        return folder_.recoveryPath(slot.recoveryName);
    return slot.number == PlacementSlot::Record ? folder_.recordPath()
                                                : folder_.piecePath(slot.number);
}

std::string Placement::asidePathOf(const PlacementSlot& slot) const {
    if (slot.number == PlacementSlot::Recovery)
        return folder_.asideRecoveryPath(slot.recoveryName);
    return slot.number == PlacementSlot::Record ? folder_.asideRecordPath()
                                                : folder_.asidePath(slot.number);
}

// Nothing but the placement takes a file out of the folder, so a new file that is no longer
// there may have its name; it has only where the file at the name holds what the journal says
// the new one holds. A later split's piece of the same length, or a file of the user's own put
// there by hand, is not the placement's to move.
bool Placement::incomingHasName(const PlacementSlot& slot) const {
    if (!slot.incoming || !slot.incomingHash || platform::EntryExists(incomingPathOf(slot)))
        return false;
    return fileHashesAs(setPathOf(slot), slot.incomingSize, *slot.incomingHash);
}

void Placement::takeBack(const PlacementSlot& slot) const {
    if (incomingHasName(slot) && moved(setPathOf(slot), incomingPathOf(slot)))
        tookBack_ = true;
}

// Only a name an earlier file held can have one waiting in the folder.
bool Placement::putBack(const PlacementSlot& slot) const {
    if (!slot.earlier || !platform::EntryExists(asidePathOf(slot)))
        return true;
    const auto renamed = movedAs(asidePathOf(slot), setPathOf(slot));
    if (!renamed && renamed.failure == FileFailure::Taken && blockedAt_.empty())
        blockedAt_ = platform::NameOf(setPathOf(slot));
    return static_cast<bool>(renamed);
}

bool Placement::run(const std::function<void(std::int64_t, std::int64_t)>& placed) {
    const auto order = inPlacementOrder(journal_);
    const auto total = static_cast<std::int64_t>(order.size());
    std::int64_t done = 0;
    auto stepAside = [this](const PlacementSlot& slot) {
        if (!slot.earlier)
            return true;
        const auto renamed = platform::RenameNoReplace(setPathOf(slot), asidePathOf(slot));
        // Gone since it was looked at, or a name no file can have: nothing is in the way.
        return renamed || renamed.failure == FileFailure::Missing ||
               renamed.failure == FileFailure::NameTooLong;
    };
    // The earlier entry point and record go first: from then on no join starts from the set.
    for (const PlacementSlot* slot : order)
        if (namedLast(*slot) && !stepAside(*slot))
            return false;
    for (const PlacementSlot* slot : order) {
        if (!namedLast(*slot) && !stepAside(*slot)) {
            // An older piece beyond the new set that cannot step aside (another user's, in a
            // sticky folder) stays; the split reports it.
            if (slot->incoming || slot->number == PlacementSlot::Recovery)
                return false;
            if (!kept_)
                kept_ = slot->number;
        }
        if (slot->incoming) {
            const auto renamed = platform::RenameNoReplace(incomingPathOf(*slot), setPathOf(*slot));
            // A record's name too long for the file system leaves a set without one.
            if (!renamed && !(slot->number == PlacementSlot::Record &&
                              renamed.failure == FileFailure::NameTooLong))
                return false;
        }
        if (placed)
            placed(++done, total);
    }
    return true;
}

bool Placement::markPlaced() {
    // The new pieces reach the disk before the mark that lets the earlier files go.
    if (!platform::FlushFileSystemOf(folder_.handle()) ||
        !platform::RenameFile(folder_.journalPath(), folder_.placedPath()))
        return false;
    if (platform::FlushFolder(folder_.handle()))
        return true;
    // The mark may or may not be on the disk. It is taken back before the roll-back that follows,
    // which the next action then finishes the same way: under a mark, it would complete a
    // placement half undone and remove the earlier files still waiting. A mark that stays is
    // kept, and the placement with it, as the next action would complete it.
    return !platform::RenameFile(folder_.placedPath(), folder_.journalPath());
}

bool Placement::forget() {
    const auto removed = platform::DeleteFile(folder_.journalPath());
    return (removed || removed.failure == FileFailure::Missing) &&
           platform::FlushFolder(folder_.handle());
}

bool Placement::complete() const {
    return journal_.placed;
}

bool Placement::rollBack() {
    // The new entry point leaves first and the earlier one comes back last, so that a join from
    // the entry point always finds one whole set or none. The journal is read once for those two
    // and once for each pass over the pieces.
    std::optional<PlacementSlot> entry, record;
    bool read = ForEachSlot(journal_, [&](const PlacementSlot& slot) {
        if (slot.number == 0)
            entry = slot;
        else if (slot.number == PlacementSlot::Record)
            record = slot;
    });
    if (!read)
        return false;
    for (const auto* last : {&entry, &record})
        if (*last)
            takeBack(**last);
    read = ForEachSlot(journal_, [&](const PlacementSlot& slot) {
        if (!namedLast(slot))
            takeBack(slot);
    });
    bool whole = read;
    read = ForEachSlot(journal_, [&](const PlacementSlot& slot) {
        if (!namedLast(slot))
            whole &= putBack(slot);
    });
    whole &= read;
    // The earlier record and entry point come back only to a whole set: around a piece that
    // cannot come back (a file of someone else's at its name) they would make a set that joins
    // into bytes of neither version.
    if (!whole)
        return false;
    for (const auto* last : {&record, &entry})
        if (*last)
            whole &= putBack(**last);
    // Whatever the journal said, nothing of the earlier set may be left in the folder.
    return whole && !folder_.holdsEarlierFiles();
}

PlacementLock::PlacementLock(const std::string& source, const StopRequest* stop,
                             const std::function<void()>& waiting) {
    const std::string folder = platform::FolderOf(source);
    const std::string name = platform::NameOf(source);
    // Where no lock can be had at all, the action goes on without: the staging folders still keep
    // two placements of one name apart.
    // Told only after a second: a placement takes milliseconds, and a wait that short is no
    // news (and no line on a terminal).
    constexpr int TellAfter = 50;
    int waited = 0;
    for (bool heldElsewhere = true; heldElsewhere && !StopRequested(stop);) {
        handle_ = platform::LockPlacements(folder, name, heldElsewhere);
        if (!heldElsewhere)
            break;
        if (++waited == TellAfter && waiting)
            waiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stopped_ = handle_ == platform::InvalidHandle && StopRequested(stop);
}

PlacementLock::~PlacementLock() {
    platform::UnlockPlacements(handle_);
}

PlacementRecovery FinishInterruptedPlacements(const std::string& source) {
    PlacementRecovery recovery;
    std::vector<std::string> folders = StagingFolder::FoldersOf(source);
    const std::size_t ownSpelling = folders.size();
    for (std::string& other : StagingFolder::OtherSpellingsOf(source))
        folders.push_back(std::move(other));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& path = folders[i];
        // Another spelling's folder is this name's only where its journal says so: otherwise it
        // is another name's, and is left as it is.
        const bool spelledOtherwise = i >= ownSpelling;
        StagingFolder folder(source);
        const FolderClaim claim = folder.adopt(path);
        if (spelledOtherwise && claim.state != FolderState::Taken)
            continue;
        // One whose journal shows it placing: the set may be without its entry point for now.
        if (claim.state == FolderState::Running && recovery.running.empty() &&
            platform::EntryExists(path + platform::NativeFolderSeparator() + "journal"))
            recovery.running = path;
        if (claim.state == FolderState::Foreign || claim.state == FolderState::Unopenable) {
            // Neither finished nor known to be running: what it holds may wait for the names.
            if (recovery.unfinishedElsewhere.empty()) {
                recovery.unfinishedElsewhere = path;
                recovery.holder = claim.owner;
            }
            continue;
        }
        if (claim.state != FolderState::Taken)
            continue; // its split still runs, or it is no split's folder
        const auto journal = ReadJournal(folder);
        if (spelledOtherwise && (!journal || !platform::SameNameBeside(path, journal->sourceName,
                                                                       platform::NameOf(source)))) {
            folder.leaveInPlace();
            continue;
        }
        if (!journal && (platform::EntryExists(folder.journalPath()) ||
                         platform::EntryExists(folder.placedPath()))) {
            // A journal this action cannot read (the disk failing it): said, and left for later.
            folder.leaveInPlace();
            recovery.earlierSetAside = path;
            continue;
        }
        if (!journal) {
            // No placement began there: what it holds is new pieces only. A folder that holds
            // earlier files without a journal was left by an older version: kept, by hand.
            if (folder.holdsEarlierFiles())
                folder.keepForRecoveryByHand();
            continue;
        }
        if (!spelledOtherwise &&
            !platform::SameName(journal->sourceName, platform::NameOf(source))) {
            folder.leaveInPlace(); // another name's, whose hash is the same
            continue;
        }
        // Put back under the names as the split spelled them, however this action spells them.
        const std::string spelled = platform::FolderOf(source) + journal->sourceName;
        Placement placement(spelled, folder, *journal);
        if (placement.complete())
            continue; // only the folder's removal was left, the mark or journal last
        const bool whole = placement.rollBack();
        recovery.undone |= placement.tookBack();
        if (!whole || !placement.forget())
            folder.leaveInPlace();
        if (!whole) {
            recovery.earlierSetAside = path;
            recovery.blockedAt = placement.blockedAt();
        }
    }
    return recovery;
}

} // namespace engine
