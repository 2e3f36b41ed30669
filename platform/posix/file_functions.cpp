#include "platform/file_functions.h"
#include "platform/posix/unnamed_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

OpenRefusal& openRefusal() {
    static OpenRefusal refusal;
    return refusal;
}

// A name that changed is told to the test seam.
FileResult told(FileResult result) {
    if (result)
        NameChanged();
    return result;
}

FileFacts factsFrom(const struct stat& st) {
    FileFacts facts;
    facts.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                 : S_ISDIR(st.st_mode) ? FileKind::Folder
                 : S_ISBLK(st.st_mode) ? FileKind::BlockDevice
                                       : FileKind::Other;
    facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    facts.size = st.st_size;
    facts.permissions = {static_cast<unsigned>(st.st_mode & 0777)};
    facts.changed = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    facts.modified = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    return facts;
}

// The lock that stands for "without sharing"; closes the handle when it is taken.
FileHandle lockedOrClosed(FileHandle fd) {
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return InvalidHandle;
    }
    return fd;
}

// A block device is opened again with O_EXCL, which the kernel refuses while the device is mounted
// or another program holds it so (mkfs, a second exclusive opener): writes through the device
// itself cannot then come while it is read. Reopened through this process's own descriptor, so
// the name cannot lead elsewhere in between.
FileHandle exclusiveDevice(int shared, const struct stat& seen, FileFacts* facts) {
    const std::string own = "/proc/self/fd/" + std::to_string(shared);
    const int fd = ::open(own.c_str(), O_RDONLY | O_EXCL | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    ::close(shared);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_rdev != seen.st_rdev || !S_ISBLK(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        errno = fd < 0 ? error : EINVAL;
        return InvalidHandle;
    }
    if (facts)
        *facts = factsFrom(st);
    return lockedOrClosed(fd);
}

FileResult resultOf(bool done) {
    if (done)
        return {};
    switch (errno) {
    case ENOENT:
        return {FileFailure::Missing};
    case EEXIST:
    case ENOTEMPTY:
        return {FileFailure::Taken};
    case ENAMETOOLONG:
        return {FileFailure::NameTooLong};
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
        return {FileFailure::NotSupported};
    default:
        return {FileFailure::Other};
    }
}

} // namespace

const std::string& NativeFolderDelimiters() {
    static const std::string delimiters = "/";
    return delimiters;
}

char NativeFolderSeparator() {
    return '/';
}

bool SameName(const std::string& a, const std::string& b) {
    return a == b;
}

std::optional<std::string> AfterPrefix(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return name.substr(prefix.size());
}

bool SameEntry(const std::string&, const std::string& listed, const std::string& ours) {
    return listed == ours;
}

std::string NameKey(const std::string& name) {
    return name;
}

namespace {

char otherCase(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return x == y || otherCase(x) == y;
           });
}

} // namespace

bool SameNameBeside(const std::string& witness, const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    const std::string name = NameOf(witness);
    std::string flipped = name;
    std::transform(flipped.begin(), flipped.end(), flipped.begin(), otherCase);
    // The name in the other case reaches something, and no entry is listed under it: the
    // witness itself. (Inode numbers tell nothing here: exFAT through FUSE gives each spelling
    // its own.)
    struct stat st {};
    if (!sameIgnoringCase(a, b) || flipped == name || ::lstat(witness.c_str(), &st) != 0 ||
        ::lstat((FolderOf(witness) + flipped).c_str(), &st) != 0)
        return false;
    const auto listed = ListFolder(
        FolderOf(witness), [&flipped](const std::string& entry) { return entry == flipped; });
    return listed && listed->empty();
}

std::string AsListed(const std::string& path) {
    const std::string name = NameOf(path);
    std::string flipped = name;
    std::transform(flipped.begin(), flipped.end(), flipped.begin(), otherCase);
    // Where the name in the other case reaches nothing, the folder tells case apart: no listing.
    struct stat st {};
    const std::string folder = FolderOf(path);
    if (flipped == name || ::lstat(path.c_str(), &st) != 0 ||
        ::lstat((folder + flipped).c_str(), &st) != 0)
        return path;
    const auto listed = ListFolder(
        folder, [&name](const std::string& entry) { return sameIgnoringCase(entry, name); });
    // Two entries so spelled are two files: a folder that tells case apart, with both.
    if (!listed || listed->size() != 1)
        return path;
    return folder + listed->front();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileHandle FileOpen(const std::string& path, FileFacts* facts) {
    if (RefusedForTests(path)) {
        errno = EACCES;
        return InvalidHandle;
    }
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come. On a regular
    // file the flag changes nothing, so only a block device has it cleared (a call per piece less).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return InvalidHandle;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) ||
        (S_ISBLK(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        ::close(fd);
        errno = EINVAL;
        return InvalidHandle;
    }
    if (S_ISBLK(st.st_mode))
        return exclusiveDevice(fd, st, facts);
    if (facts)
        *facts = factsFrom(st);
    return lockedOrClosed(fd);
}

bool NameFitsIn(const std::string& folder, const std::string& name) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest <= 0 || name.size() <= static_cast<std::size_t>(longest);
}

bool OpenFailedAsHeld() {
    // The lock of "without sharing" refuses with EWOULDBLOCK; errno is the thread's own.
    return errno == EWOULDBLOCK;
}

FileHandle FileCreate(const std::string& path) {
    if (RefusedForTests(path))
        return InvalidHandle;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

FileHandle CreateNewFile(const std::string& path, Permissions permissions) {
    const auto mode = static_cast<mode_t>(permissions.value);
    if (RefusedForTests(path))
        return InvalidHandle;
    constexpr int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL never follows or opens what holds the name; a few rounds outlast a racing creator.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST || (::unlink(path.c_str()) != 0 && errno != ENOENT))
            return InvalidHandle;
    }
    errno = EEXIST;
    return InvalidHandle;
}

FileHandle CreateUnnamedFileBeside(const std::string& path, unsigned mode) {
    const std::string folder = FolderOf(path) + ".";
    if (RefusedForTests(folder))
        return InvalidHandle;
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool NameUnnamedFile(FileHandle handle, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, the direct form (which needs more privilege) is the one way left.
    return errno == ENOENT && ::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::int64_t FileSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin) {
    return ::lseek(handle, static_cast<off_t>(offset), static_cast<int>(origin));
}

std::int64_t FileRead(FileHandle handle, void* buffer, std::int64_t count) {
    ssize_t n;
    do
        n = ::read(handle, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t FileReadAt(FileHandle handle, void* buffer, std::int64_t count, std::int64_t offset) {
    ssize_t n;
    do
        n = ::pread(handle, buffer, static_cast<size_t>(count), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t FileWrite(FileHandle handle, const void* buffer, std::int64_t count) {
    ssize_t n;
    do
        n = ::write(handle, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n;
}

bool FileClose(FileHandle handle) {
    // Retrying after EINTR could close a descriptor reused meanwhile; Linux has closed it anyway.
    return handle == InvalidHandle || ::close(handle) == 0 || errno == EINTR;
}

bool FlushFile(FileHandle handle) {
    return ::fsync(static_cast<int>(handle)) == 0;
}

bool FlushFolder(FileHandle folder) {
    if (FolderFlushFailsForTests())
        return false;
    // Some file systems cannot flush a folder on its own (EINVAL): their names go with the data.
    return ::fsync(static_cast<int>(folder)) == 0 || errno == EINVAL;
}

FileResult DeleteFile(const std::string& path) {
    return told(resultOf(::unlink(path.c_str()) == 0));
}

FileResult RenameFile(const std::string& from, const std::string& to) {
    return told(resultOf(::rename(from.c_str(), to.c_str()) == 0));
}

FileResult RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return told({});
    if (errno != EINVAL && errno != ENOSYS)
        return resultOf(false);
    // A file system without the flag (FAT through FUSE): looked at first, then renamed.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return {FileFailure::Taken};
    return told(resultOf(::rename(from.c_str(), to.c_str()) == 0));
}

FileResult ExchangeFiles(const std::string& a, const std::string& b) {
    return told(
        resultOf(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0));
}

std::optional<FileFacts> FactsOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return factsFrom(st);
}

std::optional<FileFacts> FactsOf(FileHandle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return std::nullopt;
    return factsFrom(st);
}

std::optional<std::vector<std::string>>
ListFolder(const std::string& folder, const std::function<bool(const std::string& name)>& keep) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? "." : folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return std::nullopt;
        std::string name = entries->path().filename().native();
        if (keep(name))
            names.push_back(std::move(name));
    }
    if (error)
        return std::nullopt;
    return names;
}

std::optional<std::string> LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target))
        return std::nullopt;
    const std::string link(target, static_cast<std::size_t>(n));
    return link.front() == '/' ? link : FolderOf(path) + link;
}

std::string FinalTarget(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        auto next = LinkTarget(path);
        if (!next)
            break;
        path = std::move(*next);
    }
    return path;
}

bool InSameFolder(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat((FolderOf(a) + ".").c_str(), &first) == 0 &&
           ::stat((FolderOf(b) + ".").c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

namespace {

// FAT, exFAT and NTFS keep no owners: every entry shows the mount's, whoever made it. Through
// FUSE (exfat-fuse, ntfs-3g) such a file system is told by a folder that shows its parent's
// owner; one that keeps owners (sshfs) shows each its own.
bool ownersKept(int fd, const struct stat& folder, const std::string& path) {
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        return true;
    constexpr unsigned long Msdos = 0x4d44, Exfat = 0x2011BAB0, Ntfs = 0x5346544e,
                            Ntfs3 = 0x7366746e, Fuse = 0x65735546;
    switch (static_cast<unsigned long>(system.f_type)) {
    case Msdos:
    case Exfat:
    case Ntfs:
    case Ntfs3:
        return false;
    case Fuse: {
        struct stat parent {};
        return ::stat((FolderOf(path) + ".").c_str(), &parent) != 0 ||
               parent.st_uid != folder.st_uid;
    }
    default:
        return true;
    }
}

// Opens the folder at `path` (not a link) and takes its lock. `madeNow`: this action has just
// made it, so it is its own whatever owner the file system shows.
FileHandle openAndLock(const std::string& path, bool madeNow, FolderLockFailure& failure) {
    failure = FolderLockFailure::None;
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat seen {};
        const bool there = ::lstat(path.c_str(), &seen) == 0;
        failure = !there || !S_ISDIR(seen.st_mode) ? FolderLockFailure::NotAFolder
                  : seen.st_uid != ::geteuid()     ? FolderLockFailure::AnotherUsers
                                                   : FolderLockFailure::CannotOpen;
        return InvalidHandle;
    }
    // Only a folder of this user's own: what such a folder holds is moved onto the set's names
    // and removed, so one that another user made in a shared folder, with a name a split would
    // give it, must never be taken for one.
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        (!madeNow && st.st_uid != ::geteuid() && ownersKept(fd, st, path))) {
        ::close(fd);
        failure = FolderLockFailure::AnotherUsers;
        return InvalidHandle;
    }
    const FileHandle lock = lockedOrClosed(fd);
    if (lock == InvalidHandle)
        failure = errno == EWOULDBLOCK ? FolderLockFailure::Held : FolderLockFailure::CannotOpen;
    return lock;
}

} // namespace

FileHandle CreateLockedFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        return InvalidHandle;
    FolderLockFailure failure;
    const FileHandle fd = openAndLock(path, true, failure);
    if (fd == InvalidHandle)
        ::rmdir(path.c_str());
    return fd;
}

// The lock is flock on the folder itself: only the user (and root) can open a folder of mode
// 0700 to take it, and the system lets it go with its holder, however that ends.
FileHandle LockFolder(const std::string& path, FolderLockFailure* failure) {
    FolderLockFailure ignored;
    return openAndLock(path, false, failure ? *failure : ignored);
}

bool OwnerMayMoveOthersFilesBeside(const std::string& path) {
    struct stat entry {
    }, folder{};
    if (::lstat(path.c_str(), &entry) != 0 || ::stat((FolderOf(path) + ".").c_str(), &folder) != 0)
        return true;
    return entry.st_uid == 0 || entry.st_uid == folder.st_uid || (folder.st_mode & S_ISVTX) == 0;
}

std::string OwnerOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(st.st_uid);
}

namespace {

// The names in the folder open at `folder`, read through a descriptor of their own.
std::optional<std::vector<std::string>> namesIn(FileHandle folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(entries);
    return names;
}

} // namespace

std::optional<std::vector<std::string>>
ListHeldFolder(FileHandle folder, const std::function<bool(const std::string& name)>& keep) {
    auto names = namesIn(folder);
    if (names)
        names->erase(std::remove_if(names->begin(), names->end(),
                                    [&keep](const std::string& name) { return !keep(name); }),
                     names->end());
    return names;
}

void RemoveEntriesIn(FileHandle folder, const std::string& last) {
    const auto names = namesIn(folder);
    if (!names)
        return;
    bool lastThere = false;
    for (const std::string& name : *names) {
        if (!last.empty() && name == last)
            lastThere = true;
        else if (::unlinkat(folder, name.c_str(), 0) == 0)
            NameChanged();
    }
    if (lastThere && ::unlinkat(folder, last.c_str(), 0) == 0)
        NameChanged();
}

FileHandle CreateFreshFile(const std::string& path, Permissions permissions) {
    if (RefusedForTests(path))
        return InvalidHandle;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(permissions.value));
}

namespace {

// A folder of the user's alone (not a link, no one else's, no one else may write in it), made
// when it is missing.
bool folderOfTheUsersAlone(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where the user's placement locks are: the cache folder of the user's home (by the user's
// entry, not $HOME, so that every process of the user finds the same one), or a folder of the
// user's in /tmp where there is no home; none where neither is the user's alone.
std::optional<std::string> placementLockFolder() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir[0] == '/') {
        const std::string home = found->pw_dir;
        struct stat st {};
        if (::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            folderOfTheUsersAlone(home + "/.cache") &&
            folderOfTheUsersAlone(home + "/.cache/kerbolo"))
            return home + "/.cache/kerbolo";
    }
    const std::string shared = "/tmp/kerbolo-" + std::to_string(::geteuid());
    if (folderOfTheUsersAlone(shared))
        return shared;
    return std::nullopt;
}

} // namespace

// flock on a file of the user's own, one of 1024 that the folders share by their identity: no
// other user can open it to hold it, nothing is left beside the sets, and the system lets it go
// with its holder, however that ends. Folders that share a file only wait for each other a
// little.
FileHandle LockPlacements(const std::string& folder, const std::string&, bool& heldElsewhere) {
    heldElsewhere = false;
    struct stat st {};
    if (::stat((folder.empty() ? std::string(".") : folder).c_str(), &st) != 0)
        return InvalidHandle;
    static const std::optional<std::string> locks = placementLockFolder();
    if (!locks)
        return InvalidHandle;
    const auto bucket = (static_cast<unsigned long long>(st.st_dev) * 1000003u ^
                         static_cast<unsigned long long>(st.st_ino)) %
                        1024;
    const std::string path = *locks + "/placement-" + std::to_string(bucket);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const FileHandle lock = lockedOrClosed(fd);
    heldElsewhere = fd >= 0 && lock == InvalidHandle && errno == EWOULDBLOCK;
    return lock;
}

void UnlockPlacements(FileHandle lock) {
    if (lock != InvalidHandle)
        ::close(static_cast<int>(lock));
}

void ForgetCachedBytes(FileHandle handle) {
    ::posix_fadvise(static_cast<int>(handle), 0, 0, POSIX_FADV_DONTNEED);
}

bool FlushFileSystemOf(FileHandle folder) {
    return ::syncfs(static_cast<int>(folder)) == 0;
}

bool RemoveFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

std::optional<std::vector<std::string>> ListSubfolders(const std::string& folder) {
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.') // hidden, and the folder and its parent
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Only links and file systems that do not tell the kind are asked.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder =
                ::fstatat(::dirfd(entries), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    return names;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::string folder(PATH_MAX, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

bool RefusedForTests(const std::string& path) {
    if (openRefusal() && openRefusal()(path)) {
        errno = EACCES;
        return true;
    }
    return false;
}

void SetOpenRefusalForTests(OpenRefusal refusal) {
    openRefusal() = std::move(refusal);
}

} // namespace platform
