#include "engine/staging_folder.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <random>
#include <vector>

namespace engine {
namespace {

constexpr const char* EarlierPrefix = "earlier-";
constexpr const char* JournalName = "journal";
constexpr const char* PlacedName = "placed";

// Fixed length whatever the source's name, so a name at the length limit still has one.
std::string prefixFor(const std::string& source) {
    // One for every spelling the file system takes for the source's name.
    const std::string name = platform::NameKey(platform::NameOf(source));
    char text[40];
    std::snprintf(text, sizeof text, ".kerbolo-%016llx-",
                  static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
    return text;
}

constexpr std::size_t RandomPartLength = 8;

// A name as a split gives its folder: ".kerbolo-", a name's 16 hex digits, "-", 8 random ones.
bool namedAsAStagingFolder(const std::string& name) {
    constexpr std::size_t Start = 9, HashEnd = Start + 16;
    return name.size() == HashEnd + 1 + RandomPartLength && name.rfind(".kerbolo-", 0) == 0 &&
           name[HashEnd] == '-' && name.find_first_not_of("0123456789abcdef", Start) == HashEnd &&
           name.find_first_not_of("0123456789abcdef", HashEnd + 1) == std::string::npos;
}

} // namespace

std::vector<std::string> StagingFolder::FoldersOf(const std::string& source) {
    const std::string folder = platform::FolderOf(source);
    const std::string prefix = prefixFor(source);
    const auto names = platform::ListFolder(folder, [&prefix](const std::string& name) {
        return namedAsAStagingFolder(name) && name.compare(0, prefix.size(), prefix) == 0;
    });
    std::vector<std::string> paths;
    if (names)
        for (const std::string& name : *names)
            paths.push_back(folder + name);
    return paths;
}

std::vector<std::string> StagingFolder::OtherSpellingsOf(const std::string& source) {
    const std::string folder = platform::FolderOf(source);
    const std::string own = prefixFor(source);
    const auto names = platform::ListFolder(folder, [&own](const std::string& name) {
        return namedAsAStagingFolder(name) && name.compare(0, own.size(), own) != 0;
    });
    std::vector<std::string> paths;
    if (names)
        for (const std::string& name : *names)
            // Only where the file system ignores case can another spelling be this name.
            if (platform::SameNameBeside(folder + name, "a", "A") &&
                platform::IsFolder(folder + name))
                paths.push_back(folder + name);
    return paths;
}

bool StagingFolder::SplitRunning(const std::string& source) {
    for (const std::string& folder : FoldersOf(source)) {
        // A link by such a name is no split's folder, nor is another user's (anyone may make a
        // folder of that name in a shared folder), nor a file or a FIFO: none holds joins off.
        if (platform::LinkTarget(folder) || !platform::IsFolder(folder))
            continue;
        platform::FolderLockFailure failure;
        const platform::FileHandle lock = platform::LockFolder(folder, &failure);
        if (lock != platform::InvalidHandle)
            platform::FileClose(lock);
        else if (failure == platform::FolderLockFailure::Held ||
                 failure == platform::FolderLockFailure::CannotOpen)
            return true;
    }
    return false;
}

StagingFolder::StagingFolder(const std::string& source)
    : path_(platform::FolderOf(source) + prefixFor(source)) {}

StagingFolder::~StagingFolder() {
    if (!created())
        return;
    // By the locked handle, not the path: a link swapped in at the folder's name since it was
    // opened leads nowhere the removal reaches. The journal goes last, so a kill on the way
    // leaves a folder that the next action still knows how to finish.
    // An earlier set's files go only once the placement that set them aside is marked done, and
    // a placement that an exception ends midway stays with its journal, as a kill leaves it: the
    // next action puts back what it moved.
    try {
        const bool placed = platform::EntryExists(placedPath());
        const bool endedMidway =
            std::uncaught_exceptions() > 0 && platform::EntryExists(journalPath());
        if (!leftInPlace_ && (placed || (!endedMidway && !holdsEarlierFiles()))) {
            platform::RemoveEntriesIn(lock_, placed ? PlacedName : JournalName);
            platform::RemoveFolder(path_);
        }
    } catch (...) { // no memory to tell: the folder stays for the next action
    }
    platform::FileClose(lock_);
}

bool StagingFolder::create() {
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::string prefix = path_;
    for (int attempt = 0; attempt < 8 && !created(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        path_ = prefix + suffix;
        lock_ = platform::CreateLockedFolder(path_);
    }
    return created();
}

FolderClaim StagingFolder::adopt(const std::string& folder) {
    FolderClaim claim;
    if (created() || platform::LinkTarget(folder))
        return claim;
    platform::FolderLockFailure failure;
    lock_ = platform::LockFolder(folder, &failure);
    switch (failure) {
    case platform::FolderLockFailure::None:
        path_ = folder;
        claim.state = FolderState::Taken;
        break;
    case platform::FolderLockFailure::Held:
        claim.state = FolderState::Running;
        break;
    case platform::FolderLockFailure::CannotOpen:
        claim.state = FolderState::Unopenable;
        break;
    case platform::FolderLockFailure::AnotherUsers: {
        // Another user's folder can hold this user's earlier files only where that user could
        // have moved them there: root, the owner of the set's folder, or anyone where the set's
        // folder is not sticky. Elsewhere (a shared /tmp) it is none of this user's business, and
        // anyone could make one to stand in the way. One that can be seen into holds them only
        // with a journal and earlier files.
        if (!platform::OwnerMayMoveOthersFilesBeside(folder))
            break;
        bool journal = false, earlier = false;
        const auto names = platform::ListFolder(
            folder + platform::NativeFolderSeparator(), [&](const std::string& name) {
                journal |= name == JournalName || name == PlacedName;
                earlier |= name.rfind(EarlierPrefix, 0) == 0;
                return false;
            });
        if (!names || (journal && earlier)) {
            claim.state = FolderState::Foreign;
            claim.owner = platform::OwnerOf(folder);
        }
        break;
    }
    case platform::FolderLockFailure::NotAFolder:
        break;
    }
    return claim;
}

void StagingFolder::keepForRecoveryByHand() {
    // ".kerbolo-<hash>-<random>" becomes ".kerbolo-kept-<hash>-<random>".
    const std::string name = platform::NameOf(path_);
    const std::string kept =
        platform::FolderOf(path_) + ".kerbolo-kept-" + name.substr(std::strlen(".kerbolo-"));
    if (created() && platform::RenameFile(path_, kept))
        path_ = kept;
    leftInPlace_ = true;
}

std::string StagingFolder::inside(const std::string& name) const {
    return path_ + platform::NativeFolderSeparator() + name;
}

std::string StagingFolder::piecePath(std::int64_t number) const {
    return inside(std::to_string(number));
}

std::string StagingFolder::recordPath() const {
    return inside("record");
}

std::string StagingFolder::asidePath(std::int64_t number) const {
    return inside(EarlierPrefix + std::to_string(number));
}

std::string StagingFolder::asideRecordPath() const {
    return inside(std::string(EarlierPrefix) + "record");
}

std::string StagingFolder::recoveryPath(const std::string& name) const {
    return inside("recovery-" + name);
}

std::string StagingFolder::asideRecoveryPath(const std::string& name) const {
    return inside(std::string(EarlierPrefix) + "recovery-" + name);
}

std::string StagingFolder::journalPath() const {
    return inside(JournalName);
}

std::string StagingFolder::placedPath() const {
    return inside(PlacedName);
}

bool StagingFolder::holdsEarlierFiles() const {
    const auto earlier = platform::ListHeldFolder(
        lock_, [](const std::string& name) { return name.rfind(EarlierPrefix, 0) == 0; });
    // A folder that cannot be listed may hold anything.
    return !earlier || !earlier->empty();
}

} // namespace engine
