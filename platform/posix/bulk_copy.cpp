#include "platform/bulk_copy.h"

#include "platform/chunk_io.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Large enough that the kernel streams efficiently, small enough for timely progress.
constexpr std::int64_t KernelChunk = std::int64_t{64} << 20;

ssize_t writeOnce(FileHandle to, const char* data, size_t size, std::int64_t offset) {
    return offset == BulkCopier::AtPosition ? ::write(to, data, size)
                                            : ::pwrite(to, data, size, static_cast<off_t>(offset));
}

} // namespace

bool KernelCopyCarries(FileHandle from, FileHandle to) {
    struct stat fromFacts, toFacts;
    return ::fstat(from, &fromFacts) == 0 && ::fstat(to, &toFacts) == 0 &&
           S_ISREG(fromFacts.st_mode) && S_ISREG(toFacts.st_mode) &&
           fromFacts.st_dev == toFacts.st_dev;
}

CopyStatus BulkCopier::copy(FileHandle from, std::int64_t fromOffset, FileHandle to,
                            std::int64_t toOffset, std::int64_t count) {
    std::int64_t remaining = count;
    while (kernelCopyUsable_ && remaining > 0) {
        if (stopRequested())
            return CopyStatus::Stopped;
        off_t in = fromOffset;
        off_t out = toOffset;
        const ssize_t n =
            ::copy_file_range(from, &in, to, toOffset == AtPosition ? nullptr : &out,
                              static_cast<size_t>(std::min(remaining, KernelChunk)), 0);
        if (n > 0) {
            fromOffset += n;
            if (toOffset != AtPosition)
                toOffset += n;
            remaining -= n;
            reportMoved(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue; // the stop request, if that was one, is looked at above
        if (n == 0)
            return CopyStatus::ReadFailed; // the source ended before the recorded size
        // Unsupported here (EXDEV, ENOSYS, EOPNOTSUPP, EINVAL) or a real failure: the buffered
        // path carries on from the same offsets and tells a failed read from a failed write.
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            kernelCopyUsable_ = false;
        break;
    }
    if (remaining == 0)
        return CopyStatus::Done;
    return copyThroughBuffer(from, fromOffset, to, toOffset, remaining);
}

namespace chunk_io {

std::int64_t ReadAt(FileHandle from, char* data, std::int64_t size, std::int64_t offset) {
    ssize_t got;
    do
        got = ::pread(from, data, static_cast<size_t>(size), static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : got;
}

std::int64_t WriteAt(FileHandle to, const char* data, std::int64_t size, std::int64_t& offset) {
    const auto bytes = static_cast<size_t>(size);
    ssize_t n = writeOnce(to, data, bytes, offset);
    // A pipe or terminal has no offsets: it takes the bytes in order.
    if (n < 0 && errno == ESPIPE)
        n = writeOnce(to, data, bytes, offset = BulkCopier::AtPosition);
    if (n < 0 && errno == EINTR)
        return Interrupted;
    return n > 0 ? n : -1;
}

} // namespace chunk_io

} // namespace platform
