/*
 * Implements the POSIX side of the file functions with direct system calls. Stat results become
 * FileFacts, and opens, creates and temporary files first pass a process-wide refusal hook that
 * tests replace through SetOpenRefusalForTests. Reads and writes retry only on EINTR. Temporary
 * files are made beside their target under random names with O_EXCL.
 */
#include "platform/file_functions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// A function-local static, so the hook exists before any caller reaches it whatever the static
// initialisation order; it stays empty until a test sets it.
OpenRefusal& openRefusal() {
    static OpenRefusal refusal;
    return refusal;
}

// On refusal, errno is set to EACCES, so callers see what a real permission failure would give.
bool refusedForTests(const std::string& path) {
    if (openRefusal() && openRefusal()(path)) {
        errno = EACCES;
        return true;
    }
    return false;
}

FileFacts factsFrom(const struct stat& st) {
    FileFacts facts;
    // Only regular files and directories are told apart here; anything else maps to Other.
    facts.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                 : S_ISDIR(st.st_mode) ? FileKind::Folder
                                       : FileKind::Other;
    // Device and inode together name the file, so two paths or hard links to one file compare
    // equal.
    facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    facts.size = st.st_size;
    return facts;
}

// Keeps the trailing slash so a name can be appended directly: "a/b.txt" gives "a/", "b.txt" gives
// "".
std::string folderPrefixOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a file counts, a dangling link does not, and directories
    // are excluded.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileHandle FileOpen(const std::string& path) {
    if (refusedForTests(path))
        return InvalidHandle;
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

FileHandle FileCreate(const std::string& path) {
    if (refusedForTests(path))
        return InvalidHandle;
    // Mode 0666 is reduced by the umask, and an existing file is cut to zero length.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::int64_t FileSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin) {
    return ::lseek(handle, static_cast<off_t>(offset), static_cast<int>(origin));
}

std::int64_t FileRead(FileHandle handle, void* buffer, std::int64_t count) {
    ssize_t n;
    // Retries only when a signal interrupted the call before any data moved; a short count is
    // returned for the caller to continue.
    do
        n = ::read(handle, buffer, static_cast<size_t>(count));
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

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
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

TemporaryFile CreateTemporaryBeside(const std::string& path) {
    if (refusedForTests(path))
        return {};
    // Seeded once per process from std::random_device, so the names differ between runs.
    static std::mt19937_64 random{std::random_device{}()};
    // For "dir/out.bin" the stem is "dir/.out.bin.part-", a hidden name in the target's own
    // folder.
    const std::string stem = folderPrefixOf(path) + "." + fileNameOf(path) + ".part-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string candidate = stem + suffix;
        // 0666 under the umask, as a file made by FileCreate would get.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {fd, std::move(candidate)};
        // Only a name collision leads to another attempt; any other error ends at once, and 100
        // collisions also give an empty result.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void CopyPermissions(const std::string& path, FileHandle handle) {
    struct stat st {};
    // Only a regular file gives its mode; & 07777 keeps the permission, setuid, setgid and sticky
    // bits and drops the type bits. Failures are ignored.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(handle, st.st_mode & 07777);
}

void SetOpenRefusalForTests(OpenRefusal refusal) {
    openRefusal() = std::move(refusal);
}

} // namespace platform
