#include "engine/placement.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/set_record.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace engine {
namespace {

using platform::FileFailure;

constexpr const char* JournalHeader = "kerbolo placement 1";
constexpr const char* JournalEnd = "end";
// A journal names at most every piece a split can make, each in a short line.
constexpr std::int64_t JournalSizeLimit = std::int64_t{1} << 30; // some 60 million pieces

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
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1)
            return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string journalText(const PlacementJournal& journal) {
    std::string text = std::string(JournalHeader) + "\nsource " + hexOf(journal.sourceName) + "\n";
    for (const PlacementSlot& slot : journal.slots) {
        char line[96];
        std::snprintf(
            line, sizeof line, "%s %d %d %lld\n",
            slot.number == PlacementSlot::Record ? "record" : std::to_string(slot.number).c_str(),
            slot.earlier ? 1 : 0, slot.incoming ? 1 : 0, static_cast<long long>(slot.incomingSize));
        text += line;
    }
    return text + JournalEnd + "\n";
}

std::optional<PlacementSlot> slotOf(const std::string& line) {
    char number[32];
    int earlier = 0, incoming = 0;
    long long size = 0;
    if (std::sscanf(line.c_str(), "%31s %d %d %lld", number, &earlier, &incoming, &size) != 4)
        return std::nullopt;
    PlacementSlot slot;
    if (std::strcmp(number, "record") == 0) {
        slot.number = PlacementSlot::Record;
    } else {
        char* end = nullptr;
        const long long value = std::strtoll(number, &end, 10);
        if (*end != '\0' || value < 0)
            return std::nullopt;
        slot.number = value;
    }
    slot.earlier = earlier != 0;
    slot.incoming = incoming != 0;
    slot.incomingSize = size;
    return slot;
}

std::optional<PlacementJournal> journalOf(const std::string& text) {
    PlacementJournal journal;
    std::size_t at = 0;
    auto nextLine = [&]() -> std::optional<std::string> {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        return line;
    };
    const auto header = nextLine();
    const auto source = nextLine();
    if (!header || *header != JournalHeader || !source || source->rfind("source ", 0) != 0)
        return std::nullopt;
    const auto name = bytesOfHex(source->substr(7));
    if (!name)
        return std::nullopt;
    journal.sourceName = *name;
    for (auto line = nextLine(); line; line = nextLine()) {
        if (*line == JournalEnd)
            return at == text.size() ? std::optional(journal) : std::nullopt;
        const auto slot = slotOf(*line);
        if (!slot)
            return std::nullopt;
        journal.slots.push_back(*slot);
    }
    return std::nullopt; // cut short: written by a placement that never began
}

std::optional<std::string> readWhole(const std::string& path) {
    platform::FileFacts facts;
    OpenFile file(platform::FileOpen(path, &facts));
    if (!file.valid() || facts.kind != platform::FileKind::Regular || facts.size > JournalSizeLimit)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(facts.size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = platform::FileRead(file.get(), text.data() + done,
                                          static_cast<std::int64_t>(text.size() - done));
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return text;
}

// A rename that never replaces: what holds the other name is never lost.
bool moved(const std::string& from, const std::string& to) {
    return static_cast<bool>(platform::RenameNoReplace(from, to));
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
    const bool written = file.valid() && WriteWhole(file.get(), journalText(journal)) &&
                         platform::FlushFile(file.get());
    if (!file.close() || !written)
        return false;
    return platform::RenameFile(draft, folder.journalPath()) &&
           platform::FlushFolder(folder.handle());
}

std::optional<PlacementJournal> ReadJournal(const StagingFolder& folder) {
    const bool placed = platform::EntryExists(folder.placedPath());
    const auto text = readWhole(placed ? folder.placedPath() : folder.journalPath());
    if (!text)
        return std::nullopt;
    auto journal = journalOf(*text);
    if (journal)
        journal->placed = placed;
    return journal;
}

std::string Placement::setPathOf(const PlacementSlot& slot) const {
    return slot.number == PlacementSlot::Record ? RecordPathOf(source_)
                                                : PiecePath(source_, slot.number);
}

std::string Placement::incomingPathOf(const PlacementSlot& slot) const {
    return slot.number == PlacementSlot::Record ? folder_.recordPath()
                                                : folder_.piecePath(slot.number);
}

std::string Placement::asidePathOf(const PlacementSlot& slot) const {
    return slot.number == PlacementSlot::Record ? folder_.asideRecordPath()
                                                : folder_.asidePath(slot.number);
}

// Nothing but the placement takes a file out of the folder, so a new file that is no longer
// there has its name, unless another program has put something else there since: that one's
// length differs, or it is no file.
bool Placement::incomingHasName(const PlacementSlot& slot) const {
    if (!slot.incoming || platform::EntryExists(incomingPathOf(slot)))
        return false;
    const auto facts = platform::FactsOf(setPathOf(slot));
    return facts && facts->kind == platform::FileKind::Regular && facts->size == slot.incomingSize;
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
            if (slot->incoming)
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
    const auto order = inPlacementOrder(journal_);
    // The new entry point leaves first and the earlier one comes back last, so that a join from
    // the entry point always finds one whole set or none.
    for (auto slot = order.rbegin(); slot != order.rend(); ++slot)
        if (incomingHasName(**slot))
            moved(setPathOf(**slot), incomingPathOf(**slot));
    bool whole = true;
    for (const PlacementSlot* slot : order) {
        if (!platform::EntryExists(asidePathOf(*slot)))
            continue;
        whole &= moved(asidePathOf(*slot), setPathOf(*slot));
    }
    return whole;
}

PlacementLock::PlacementLock(const std::string& source, const StopRequest* stop) {
    const std::string folder = platform::FolderOf(source);
    const std::string name = platform::NameOf(source);
    // Where no lock can be had at all (a folder this user may not read), the action goes on
    // without: the staging folders' own locks still keep two placements of one name apart.
    for (bool heldElsewhere = true; heldElsewhere && !StopRequested(stop);) {
        handle_ = platform::LockPlacements(folder, name, heldElsewhere);
        if (heldElsewhere)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stopped_ = handle_ == platform::InvalidHandle && StopRequested(stop);
}

PlacementLock::~PlacementLock() {
    platform::UnlockPlacements(handle_);
}

PlacementRecovery FinishInterruptedPlacements(const std::string& source) {
    PlacementRecovery recovery;
    for (const std::string& path : StagingFolder::FoldersOf(source)) {
        StagingFolder folder(source);
        if (!folder.adopt(path))
            continue; // its split still runs
        const auto journal = ReadJournal(folder);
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
        if (!platform::SameName(journal->sourceName, platform::NameOf(source))) {
            folder.leaveInPlace(); // another name's, whose hash is the same
            continue;
        }
        // Put back under the names as the split spelled them, however this action spells them.
        const std::string spelled = platform::FolderOf(source) + journal->sourceName;
        Placement placement(spelled, folder, *journal);
        if (placement.complete())
            continue; // only the folder's removal was left, the mark or journal last
        const bool whole = placement.rollBack();
        if (!whole || !placement.forget())
            folder.leaveInPlace();
        if (!whole)
            recovery.earlierSetAside = path;
    }
    return recovery;
}

} // namespace engine
