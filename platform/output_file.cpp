#include "platform/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr unsigned NewFileMode = 0666; // under the umask, as any new file

// Follows symbolic links at the last name, so a dangling link's target is what gets created.
std::string resolveFinalLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0 || n == static_cast<ssize_t>(sizeof target))
            break;
        const std::string link(target, static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    return path;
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

bool unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe takes the bytes as they come; there is nothing to replace.
            if (RefusedForTests(path))
                return false;
            fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            way_ = Way::Direct;
            return fd_ != InvalidHandle;
        }
        const auto real = RealPath(path);
        if (!real)
            return false;
        target_ = *real;
        replacing_ = true;
    } else if (errno == ENOENT) {
        target_ = resolveFinalLinks(path);
    } else {
        return false;
    }

    if (replacing_) {
        // Only what the user could write in place may be replaced; the lock keeps a second
        // Kerbolo action away from it while the new one is written.
        if (RefusedForTests(target_))
            return false;
        existing_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (existing_ < 0 || ::flock(existing_, LOCK_EX | LOCK_NB) != 0)
            return false;
        struct stat folder {};
        // An output that is a mount point cannot be renamed onto.
        if (::stat((FolderOf(target_) + ".").c_str(), &folder) == 0 && folder.st_dev != st.st_dev)
            return writeDirectly();
    }
    if (openNew(replacing_ ? st.st_mode & 07777 : NewFileMode))
        return true;
    return replacing_ && writeDirectly();
}

bool OutputFile::openNew(unsigned mode) {
    const std::string folder = FolderOf(target_);
    if (RefusedForTests(folder + "."))
        return false;
    // The mode is final before the file has a name, so it is never seen with other bits.
    fd_ = ::open((folder + ".").c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        way_ = Way::Unnamed;
        if (::fchmod(fd_, replacing_ ? mode : mode & ~currentUmask()) == 0)
            return true;
        discard();
        return false;
    }
    if (!unsupported(errno))
        return false;
    // FAT and exFAT have no unnamed files: a named one, private until it has its mode.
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
    ::fchmod(fd_, replacing_ ? mode : mode & ~currentUmask());
    return true;
}

bool OutputFile::writeDirectly() {
    if (::fcntl(existing_, F_SETFL, ::fcntl(existing_, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ::ftruncate(existing_, 0) != 0)
        return false;
    way_ = Way::Direct;
    fd_ = existing_;
    existing_ = InvalidHandle;
    return true;
}

bool OutputFile::nameUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    auto link = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, the direct form (which needs more privilege) is the one way left.
        return errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
    };
    // A new output takes its name at once; one that exists (or appeared meanwhile) is replaced
    // through a short-lived second name, since a link cannot replace.
    if (!replacing_) {
        if (link(target_))
            return true;
        if (errno != EEXIST)
            return false;
        if (::fsync(fd_) != 0)
            return false;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = temporaryNameIn(FolderOf(target_));
        if (link(temporary_))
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
        if (placed && !temporary_.empty())
            placed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    }
    if (placed)
        temporary_.clear();
    const bool closed = FileClose(fd_);
    fd_ = InvalidHandle;
    discard();
    return placed && closed;
}

void OutputFile::discard() {
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    FileClose(fd_);
    FileClose(existing_);
    fd_ = existing_ = InvalidHandle;
}

} // namespace platform
