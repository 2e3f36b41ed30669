#include "platform/bulk_copy.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

// Large enough that the kernel streams efficiently, small enough for timely progress.
constexpr std::int64_t KernelChunk = std::int64_t{64} << 20;

ssize_t writeAt(FileHandle to, const char* data, size_t size, std::int64_t offset) {
    return offset == BulkCopier::AtPosition ? ::write(to, data, size)
                                            : ::pwrite(to, data, size, static_cast<off_t>(offset));
}

// File systems whose copy_file_range shares blocks or copies on the server (linux/magic.h).
constexpr std::initializer_list<unsigned long> SharingFileSystems = {
    0x58465342, // XFS
    0x9123683E, // btrfs
    0x7461636F, // OCFS2
    0xCA451A4E, // bcachefs
    0x2FC12FC1, // ZFS
    0x794C7630, // overlayfs: the layer below decides
    0x6969,     // NFS
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x00C36400, // Ceph
};

} // namespace

bool KernelCopyMovesNoBytes(FileHandle from, FileHandle to) {
    struct stat fromFacts, toFacts;
    struct statfs system;
    if (::fstat(from, &fromFacts) != 0 || ::fstat(to, &toFacts) != 0 ||
        fromFacts.st_dev != toFacts.st_dev || ::fstatfs(to, &system) != 0)
        return false;
    const auto type = static_cast<unsigned long>(system.f_type) & 0xFFFFFFFFul;
    return std::find(SharingFileSystems.begin(), SharingFileSystems.end(), type) !=
           SharingFileSystems.end();
}

BulkCopier::BulkCopier(CopyProgress progress, bool kernelCopy, StopCheck stopRequested)
    : progress_(std::move(progress)), stopRequested_(std::move(stopRequested)),
      kernelCopyUsable_(kernelCopy) {}

BulkCopier::~BulkCopier() = default;

void BulkCopier::reportMoved(std::int64_t n) {
    moved_ += n;
    if (progress_)
        progress_(moved_);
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

CopyStatus BulkCopier::copyThroughBuffer(FileHandle from, std::int64_t& fromOffset, FileHandle to,
                                         std::int64_t& toOffset, std::int64_t& remaining) {
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(BufferSize);
    while (remaining > 0) {
        if (stopRequested())
            return CopyStatus::Stopped;
        const char* chunk = buffer_.get();
        ssize_t got;
        if (readAhead_ && fromOffset >= bufferedFrom_ && fromOffset < bufferedFrom_ + buffered_) {
            chunk += fromOffset - bufferedFrom_;
            got = static_cast<ssize_t>(std::min(remaining, bufferedFrom_ + buffered_ - fromOffset));
        } else {
            const auto want =
                static_cast<size_t>(readAhead_ ? BufferSize : std::min(remaining, BufferSize));
            do
                got = ::pread(from, buffer_.get(), want, fromOffset);
            while (got < 0 && errno == EINTR);
            buffered_ = 0;
            if (got <= 0)
                return CopyStatus::ReadFailed;
            if (watcher_)
                watcher_->bytesRead(buffer_.get(), got);
            bufferedFrom_ = fromOffset;
            buffered_ = got;
            got = static_cast<ssize_t>(std::min<std::int64_t>(got, remaining));
        }
        for (ssize_t written = 0; written < got;) {
            // A signal that asks to stop may cut a write to a full pipe short; the rest would
            // wait for a reader that may never drain it.
            if (written > 0 && stopRequested())
                return CopyStatus::Stopped;
            const char* data = chunk + written;
            const auto size = static_cast<size_t>(got - written);
            ssize_t n = writeAt(to, data, size, toOffset);
            // A pipe or terminal has no offsets: it takes the bytes in order.
            if (n < 0 && errno == ESPIPE)
                n = writeAt(to, data, size, toOffset = AtPosition);
            while (n < 0 && errno == EINTR) {
                if (stopRequested())
                    return CopyStatus::Stopped;
                n = writeAt(to, data, size, toOffset);
            }
            if (n <= 0)
                return CopyStatus::WriteFailed;
            written += n;
            if (toOffset != AtPosition)
                toOffset += n;
        }
        fromOffset += got;
        remaining -= got;
        reportMoved(got);
    }
    return CopyStatus::Done;
}

} // namespace platform
