#include "engine/staging_folder.h"

#include "platform/file_functions.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace engine {
namespace {

// Fixed length whatever the source's name, so a name at the length limit still has one.
std::string prefixFor(const std::string& source) {
    // One for every spelling the file system takes for the source's name.
    const std::string name = platform::NameKey(platform::NameOf(source));
    char text[40];
    std::snprintf(text, sizeof text, ".kerbolo-%016llx-",
                  static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
    return text;
}

// By the locked handle, not the path: a link swapped in at the folder's name since it was opened
// leads nowhere the removal reaches.
void removeWithContents(const std::string& folder, platform::FileHandle locked) {
    platform::RemoveEntriesIn(locked);
    platform::RemoveFolder(folder);
}

constexpr const char* EarlierPrefix = "earlier-";

// ".kerbolo-<hash>-<random>" becomes ".kerbolo-kept-<hash>-<random>": no longer one of the names
// a split looks for.
std::string keptNameOf(const std::string& path) {
    const std::string name = platform::NameOf(path);
    return platform::FolderOf(path) + ".kerbolo-kept-" + name.substr(std::strlen(".kerbolo-"));
}

} // namespace

namespace {

// The staging folders of `source`'s splits, running or left behind, in `folder`.
std::optional<std::vector<std::string>> stagingFoldersOf(const std::string& source,
                                                         const std::string& folder) {
    const std::string prefix = prefixFor(source);
    return platform::ListFolder(folder, [&prefix](const std::string& name) {
        return name.size() == prefix.size() + 8 && name.compare(0, prefix.size(), prefix) == 0;
    });
}

} // namespace

bool StagingFolder::SplitRunning(const std::string& source) {
    const std::string folder = platform::FolderOf(source);
    const auto names = stagingFoldersOf(source, folder);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        // A link by such a name is no split's folder, and must not hold joins off.
        if (platform::LinkTarget(folder + name))
            continue;
        const platform::FileHandle lock = platform::LockFolder(folder + name);
        if (lock == platform::InvalidHandle)
            return true;
        platform::FileClose(lock);
    }
    return false;
}

void StagingFolder::RemoveLeftovers(const std::string& source) {
    const std::string folder = platform::FolderOf(source);
    const auto names = stagingFoldersOf(source, folder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        // A split that still runs holds its folder's lock; only abandoned ones are removed.
        const platform::FileHandle lock = platform::LockFolder(folder + name);
        if (lock == platform::InvalidHandle)
            continue;
        const auto earlier = platform::ListHeldFolder(
            lock, [](const std::string& entry) { return entry.rfind(EarlierPrefix, 0) == 0; });
        if (earlier && !earlier->empty())
            platform::RenameFile(folder + name, keptNameOf(folder + name));
        else
            removeWithContents(folder + name, lock);
        platform::FileClose(lock);
    }
}

StagingFolder::StagingFolder(const std::string& source)
    : path_(platform::FolderOf(source) + prefixFor(source)) {}

StagingFolder::~StagingFolder() {
    if (!created())
        return;
    if (!kept_)
        removeWithContents(path_, lock_);
    platform::FileClose(lock_);
}

void StagingFolder::keep() {
    if (created() && !kept_ && platform::RenameFile(path_, keptNameOf(path_)))
        path_ = keptNameOf(path_);
    kept_ = true;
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

std::string StagingFolder::piecePath(std::int64_t number) const {
    return path_ + platform::NativeFolderSeparator() + std::to_string(number);
}

std::string StagingFolder::asidePath(const std::string& what) const {
    return path_ + platform::NativeFolderSeparator() + EarlierPrefix + what;
}

std::string StagingFolder::recordPath() const {
    return path_ + platform::NativeFolderSeparator() + "record";
}

} // namespace engine
