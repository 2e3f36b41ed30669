#include "platform/output_file.h"

#include "platform/bulk_copy.h"
#include "platform/posix/unnamed_file.h"
#include "platform/temporary_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// A regular output is written into a new unnamed file (O_TMPFILE) in the output's folder, named
// only when complete; a hard link elsewhere keeps the old content, as a safe save does. A device
// or a pipe is written directly, and so is this process's own descriptor named as /dev/stdout or
// /proc/self/fd/N (where it stands).
//
// Where no new file can take the output's name (its folder takes no new file, a mount point or a
// bind mount refuses the rename, its owner cannot be kept), the whole output is first completed in
// a temporary file (in the output's folder, else in $TMPDIR or /tmp) and only then copied over
// the old file. Until that copy the old file is untouched; a copy that does not finish keeps the
// complete joined file under its temporary name and says where.
//
// Named temporaries (file systems without unnamed files, the moment before a rename, the copy
// over an old file) are locked while in use and carry a fixed-length mark of the output they
// belong to, so the next join onto that output removes what a killed one left.

namespace platform {
namespace {

constexpr unsigned NewFileMode = 0666; // under the umask, as any new file
constexpr unsigned PrivateMode = 0600; // a temporary that may end up kept for the user

// What the output's name leads to once the links at its last part are followed.
struct ResolvedOutput {
    std::string path;
    int ownDescriptor = -1; // /dev/stdout, /proc/self/fd/N: a descriptor this process holds
};

// A link in this process's own descriptor folder (/proc/self/fd/N, /dev/fd/N, however spelt)
// names its descriptor N. The folder is recognised as a file, not by its name.
int ownDescriptorNamed(const std::string& link) {
    const std::string name = NameOf(link);
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    for (const char* own : {"/proc/self/fd/", "/proc/thread-self/fd/"})
        if (InSameFolder(link, own))
            return std::stoi(name);
    return -1;
}

// A link in a sticky world-writable folder (/tmp) is followed only when it belongs to the user or
// to the folder's owner, as the kernel's protected_symlinks rule has it: another user's link
// there must not send the output somewhere the user may write and its owner may not.
bool mayFollow(const std::string& link, const struct stat& linkFacts) {
    struct stat folder {};
    if (::stat((FolderOf(link) + ".").c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkFacts.st_uid == ::geteuid() || linkFacts.st_uid == folder.st_uid;
}

// Follows symbolic links at the last name by their text, so a dangling link's target is what
// gets created, and stops at a name for one of this process's own descriptors.
std::optional<ResolvedOutput> resolveOutput(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return ResolvedOutput{path};
        if (const int fd = ownDescriptorNamed(path); fd >= 0)
            return ResolvedOutput{path, fd};
        if (!mayFollow(path, st)) {
            errno = EACCES;
            return std::nullopt;
        }
        auto next = LinkTarget(path);
        if (!next)
            return std::nullopt;
        path = std::move(*next);
    }
    errno = ELOOP;
    return std::nullopt;
}

// The folder itself, links and ".." resolved; the text as given where that fails.
std::string canonicalFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath((folder + ".").c_str(), resolved) == nullptr)
        return folder;
    std::string canonical = resolved;
    if (canonical.back() != '/')
        canonical += '/';
    return canonical;
}

std::string temporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string folder = tmpdir && *tmpdir == '/' ? tmpdir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

unsigned currentUmask() {
    // Read, not set: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name still leads to the open file (nobody put another file there meanwhile).
bool nameLeadsTo(const std::string& path, FileHandle fd) {
    struct stat named {
    }, open{};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

// Errors that say this folder takes no new file from this user, not that the machine is short
// of something: then the output's bytes may wait elsewhere.
bool folderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Errors of a rename that a copy over the old file can get around.
bool renameRefused(int error) {
    return error == EBUSY || error == EXDEV || error == EPERM || error == EACCES;
}

bool clearNonBlocking(FileHandle fd) {
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

} // namespace

std::string TemporaryMarkFor(const std::string& path) {
    // Over the output's canonical path: the same output, however spelt, gets one mark.
    return temporary_names::MarkOf(canonicalFolder(FolderOf(path)) + NameOf(path));
}

bool OutputWritesInPlace(const std::string& path) {
    const auto resolved = resolveOutput(path);
    if (!resolved)
        return false;
    if (resolved->ownDescriptor >= 0)
        return true;
    struct stat st {};
    return ::stat(resolved->path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::string& mark) {
    const auto names = temporary_names::ListTemporaries(folder, mark);
    if (!names)
        return;
    for (const std::string& name : *names) {
        const std::string path = folder + name;
        struct stat named {};
        // Only a regular file is opened: a link is not followed, a device never touched.
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
            continue;
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat open {};
        // A live join holds the lock on its own temporary for as long as it runs.
        if (::fstat(fd, &open) == 0 && sameFile(open, named) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameLeadsTo(path, fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, const std::function<bool()>& stopRequested) {
    stopRequested_ = stopRequested;
    const auto resolved = resolveOutput(path);
    if (!resolved)
        return false;
    way_ = Way::Direct;
    if (resolved->ownDescriptor >= 0) {
        // Shared with whoever gave it (the shell's `>>`, a header already written): written
        // where it stands, never reopened from the start nor replaced.
        fd_ = ::fcntl(resolved->ownDescriptor, F_DUPFD_CLOEXEC, 0);
        return fd_ != InvalidHandle;
    }
    target_ = resolved->path;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe takes the bytes as they come; there is nothing to replace.
            if (RefusedForTests(target_))
                return false;
            return openDevice(S_ISFIFO(st.st_mode));
        }
        replacing_ = true;
    } else if (errno != ENOENT) {
        return false;
    }

    const std::string folder = FolderOf(target_);
    mark_ = TemporaryMarkFor(target_);
    RemoveLeftoverTemporaries(folder, mark_);
    if (!replacing_)
        return openNew(folder, std::nullopt);
    // Only what the user could write in place may be replaced; the lock keeps a second Kerbolo
    // action away from it while the new one is written.
    if (RefusedForTests(target_))
        return false;
    // Opened for reading too where it may be read, for an output written from its own parts.
    existing_ = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    replacedReadable_ = existing_ >= 0;
    if (existing_ < 0 && errno == EACCES)
        existing_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing_ < 0 || ::flock(existing_, LOCK_EX | LOCK_NB) != 0)
        return false;
    existingMode_ = st.st_mode & 07777;
    struct stat folderFacts {};
    if (::stat((folder + ".").c_str(), &folderFacts) != 0)
        return false;
    // A mount point cannot be renamed onto.
    if (folderFacts.st_dev != st.st_dev)
        return openCopyBack();
    // Set-user and set-group bits are not carried over onto bytes that someone else chose.
    if (!openNew(folder, st.st_mode & 01777))
        return folderRefuses(errno) && openCopyBack();
    // The new file keeps the old one's owner and group; where it cannot, it is copied over the
    // old file when complete.
    struct stat made {};
    if (::fstat(fd_, &made) != 0)
        return false;
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM)
            return false;
        copyBack_ = true;
    }
    return true;
}

bool OutputFile::openDevice(bool pipe) {
    // A pipe's open waits for a reader; asked without waiting, and again while no stop is asked
    // for, a stop signal is never lost in a wait that began after it.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0);
    while ((fd_ = ::open(target_.c_str(), flags)) < 0 && pipe && errno == ENXIO) {
        if (stopRequested_ && stopRequested_())
            return false;
        ::usleep(20'000);
    }
    return fd_ >= 0 && (!pipe || clearNonBlocking(fd_));
}

bool OutputFile::openNew(const std::string& folder, std::optional<unsigned> exactMode) {
    temporaryFolder_ = folder;
    // The mode is final before the file has a name, so it is never seen with other bits. A new
    // output takes the usual mode from the kernel, under the umask.
    fd_ = CreateUnnamedFileBeside(folder + ".", exactMode ? PrivateMode : NewFileMode);
    if (fd_ >= 0) {
        way_ = Way::Unnamed;
        // Locked before it has a name, so no other join takes it for a leftover.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && (!exactMode || ::fchmod(fd_, *exactMode) == 0))
            return true;
        const int error = errno;
        FileClose(std::exchange(fd_, InvalidHandle));
        errno = error;
        return false;
    }
    if (!NoUnnamedFiles(errno))
        return false;
    // FAT and exFAT have no unnamed files: a named one, private until it has its mode, and
    // locked before it counts as ours (a leftover sweep may take it in between: then another).
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temporary_ = folder + temporary_names::FreshName(mark_);
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     PrivateMode);
        if (fd_ < 0 && errno != EEXIST)
            break;
        if (fd_ >= 0 && (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || !nameLeadsTo(temporary_, fd_)))
            FileClose(std::exchange(fd_, InvalidHandle));
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        errno = error;
        return false;
    }
    way_ = Way::NamedTemporary;
    // FAT keeps no modes: a refused fchmod there changes nothing the user could see.
    ::fchmod(fd_, exactMode ? *exactMode : NewFileMode & ~currentUmask());
    return true;
}

bool OutputFile::openCopyBack() {
    copyBack_ = true;
    if (openNew(FolderOf(target_), PrivateMode))
        return true;
    if (!folderRefuses(errno))
        return false;
    const std::string elsewhere = temporaryFolder();
    RemoveLeftoverTemporaries(elsewhere, mark_);
    return openNew(elsewhere, PrivateMode);
}

bool OutputFile::nameTemporaryIn(const std::string& folder) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = folder + temporary_names::FreshName(mark_);
        if (NameUnnamedFile(fd_, temporary_))
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary_.clear();
    return false;
}

bool OutputFile::nameUnnamed() {
    // A new output takes its name at once; one that exists (or appeared meanwhile) is replaced
    // through a short-lived second name, since a link cannot replace.
    if (!replacing_) {
        if (NameUnnamedFile(fd_, target_))
            return true;
        if (errno != EEXIST || ::fsync(fd_) != 0)
            return false;
    }
    return nameTemporaryIn(FolderOf(target_));
}

CommitResult OutputFile::copyBack() {
    // The complete bytes get a name first: if the copy does not finish, they are all that is
    // left of either file, and the user is told where.
    const auto facts = FactsOf(fd_);
    if (!facts || (temporary_.empty() && !nameTemporaryIn(temporaryFolder_)) ||
        !clearNonBlocking(existing_))
        return {CommitStatus::Failed, {}};
    if (stopRequested_ && stopRequested_())
        return {CommitStatus::Stopped, {}};
    // Root's writes keep set-user and set-group bits, which must not stay on other bytes.
    const bool idBits = existingMode_ & (S_ISUID | S_ISGID);
    if (idBits && ::fchmod(existing_, existingMode_ & ~unsigned{S_ISUID | S_ISGID}) != 0)
        return {CommitStatus::Failed, {}};
    // Written from the start and cut to length last: an old file at least as long needs no new
    // blocks until the new bytes are all there.
    BulkCopier copier({}, true, stopRequested_);
    const bool whole = copier.copy(fd_, 0, existing_, 0, facts->size) == CopyStatus::Done &&
                       ::ftruncate(existing_, facts->size) == 0 && ::fdatasync(existing_) == 0 &&
                       FileClose(std::exchange(existing_, InvalidHandle));
    if (whole)
        return {CommitStatus::Placed, {}};
    CommitResult kept{CommitStatus::PartlyOverwritten,
                      canonicalFolder(FolderOf(temporary_)) + NameOf(temporary_)};
    temporary_.clear(); // kept, not dropped
    return kept;
}

CommitResult OutputFile::commit() {
    CommitResult result;
    if (way_ != Way::Direct && copyBack_) {
        result = copyBack();
    } else if (way_ != Way::Direct) {
        // Flushed before the rename, so a crash leaves the old file or the new, never an empty one.
        bool placed = !replacing_ || ::fsync(fd_) == 0;
        if (placed && way_ == Way::Unnamed)
            placed = nameUnnamed();
        if (placed && !temporary_.empty()) {
            if (::rename(temporary_.c_str(), target_.c_str()) == 0)
                temporary_.clear();
            else if (replacing_ && renameRefused(errno)) // a bind mount, a sticky folder
                result = copyBack();
            else
                placed = false;
        }
        if (!placed)
            result = {CommitStatus::Failed, {}};
    }
    // A temporary still named here served a copy that is done, or one that never began.
    if (!temporary_.empty())
        dropNew();
    const bool closed = FileClose(std::exchange(fd_, InvalidHandle));
    discard();
    if (result.status == CommitStatus::Placed && !closed)
        result.status = CommitStatus::Failed;
    return result;
}

void OutputFile::dropNew() {
    // Only our own file: another may have been put at the name meanwhile.
    if (!temporary_.empty() && fd_ != InvalidHandle && nameLeadsTo(temporary_, fd_))
        ::unlink(temporary_.c_str());
    temporary_.clear();
    FileClose(std::exchange(fd_, InvalidHandle));
}

void OutputFile::discard() {
    dropNew();
    FileClose(std::exchange(existing_, InvalidHandle));
}

} // namespace platform
