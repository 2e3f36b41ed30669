#include "platform/output_file.h"

#include "platform/bulk_copy.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr unsigned NewFileMode = 0666; // under the umask, as any new file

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

// A short name of fixed length, whatever the output's: a 255-byte output name stays joinable.
std::string temporaryNameIn(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".kerbolo-%012llx",
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    return folder + name;
}

unsigned currentUmask() {
    // Read, not set: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Bytes that someone else chose must not run with the file's owner's rights. The kernel drops
// these bits on a write, but not for root.
bool dropSetIdBits(FileHandle fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    return !(st.st_mode & (S_ISUID | S_ISGID)) ||
           ::fchmod(fd, st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) == 0;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, const std::function<bool()>& stopRequested) {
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
            return openDevice(S_ISFIFO(st.st_mode), stopRequested);
        }
        replacing_ = true;
    } else if (errno != ENOENT) {
        return false;
    }

    if (!replacing_)
        return openNew(std::nullopt);
    // Only what the user could write in place may be replaced; the lock keeps a second Kerbolo
    // action away from it while the new one is written.
    if (RefusedForTests(target_))
        return false;
    existing_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing_ < 0 || ::flock(existing_, LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat folder {};
    // A mount point cannot be renamed onto, and a file with other names would lose them.
    if (::stat((FolderOf(target_) + ".").c_str(), &folder) != 0 || folder.st_dev != st.st_dev ||
        st.st_nlink > 1)
        return writeDirectly();
    // Set-user and set-group bits are not carried over onto bytes that someone else chose.
    if (!openNew(st.st_mode & 01777))
        return writeDirectly(); // no new file can be made beside it
    // The new file keeps the old one's owner and group, or the old file is written in place.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        dropNew();
        return writeDirectly();
    }
    return true;
}

bool OutputFile::openDevice(bool pipe, const std::function<bool()>& stopRequested) {
    // A pipe's open waits for a reader; asked without waiting, and again while no stop is asked
    // for, a stop signal is never lost in a wait that began after it.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0);
    while ((fd_ = ::open(target_.c_str(), flags)) < 0 && pipe && errno == ENXIO) {
        if (stopRequested && stopRequested())
            return false;
        ::usleep(20'000);
    }
    return fd_ >= 0 && (!pipe || ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0);
}

bool OutputFile::openNew(std::optional<unsigned> exactMode) {
    // The mode is final before the file has a name, so it is never seen with other bits. A new
    // output takes the usual mode from the kernel, under the umask.
    fd_ = CreateUnnamedFileBeside(target_, exactMode ? 0600 : NewFileMode);
    if (fd_ >= 0) {
        way_ = Way::Unnamed;
        if (!exactMode || ::fchmod(fd_, *exactMode) == 0)
            return true;
        FileClose(std::exchange(fd_, InvalidHandle));
        return false;
    }
    if (!NoUnnamedFiles(errno))
        return false;
    // FAT and exFAT have no unnamed files: a named one, private until it has its mode.
    const std::string folder = FolderOf(target_);
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temporary_ = temporaryNameIn(folder);
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    way_ = Way::NamedTemporary;
    // FAT keeps no modes: a refused fchmod there changes nothing the user could see.
    ::fchmod(fd_, exactMode ? *exactMode : NewFileMode & ~currentUmask());
    return true;
}

bool OutputFile::writeDirectly() {
    if (::fcntl(existing_, F_SETFL, ::fcntl(existing_, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !dropSetIdBits(existing_) || ::ftruncate(existing_, 0) != 0)
        return false;
    way_ = Way::Direct;
    fd_ = existing_;
    existing_ = InvalidHandle;
    return true;
}

bool OutputFile::copyIntoExisting() {
    const auto facts = FactsOf(fd_);
    if (existing_ == InvalidHandle || !facts ||
        ::fcntl(existing_, F_SETFL, ::fcntl(existing_, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !dropSetIdBits(existing_) || ::ftruncate(existing_, 0) != 0)
        return false;
    BulkCopier copier;
    return copier.copy(fd_, 0, existing_, 0, facts->size) == CopyStatus::Done &&
           FileClose(std::exchange(existing_, InvalidHandle));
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
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = temporaryNameIn(FolderOf(target_));
        if (NameUnnamedFile(fd_, temporary_))
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary_.clear();
    return false;
}

bool OutputFile::commit() {
    bool placed = true;
    if (way_ != Way::Direct) {
        // Flushed before the rename, so a crash leaves the old file or the new, never an empty one.
        if (replacing_ && ::fsync(fd_) != 0)
            placed = false;
        if (placed && way_ == Way::Unnamed)
            placed = nameUnnamed();
        if (placed && !temporary_.empty()) {
            if (::rename(temporary_.c_str(), target_.c_str()) == 0)
                temporary_.clear();
            else // a bind mount or a sticky folder refuses the rename: write the bytes in place
                placed = replacing_ && copyIntoExisting();
        }
    }
    const bool closed = FileClose(std::exchange(fd_, InvalidHandle));
    discard();
    return placed && closed;
}

void OutputFile::dropNew() {
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    FileClose(std::exchange(fd_, InvalidHandle));
}

void OutputFile::discard() {
    dropNew();
    FileClose(std::exchange(existing_, InvalidHandle));
}

} // namespace platform
