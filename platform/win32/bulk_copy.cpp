// The copy loop: ReadFile and WriteFile at explicit offsets through one fixed buffer. Not
// CopyFileEx: a piece is a stretch of its source, and progress and a stop must be seen per chunk.

#include "platform/bulk_copy.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

HANDLE native(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

// Bytes read at `offset`: 0 at the end of the file, -1 on failure.
std::int64_t readAt(FileHandle from, char* data, DWORD size, std::int64_t offset) {
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (::ReadFile(native(from), data, size, &got, &where))
        return got;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// A pipe or a console has no offsets: it takes the bytes in order, as AtPosition does.
std::int64_t writeAt(FileHandle to, const char* data, DWORD size, std::int64_t& offset) {
    if (offset != BulkCopier::AtPosition && ::GetFileType(native(to)) != FILE_TYPE_DISK)
        offset = BulkCopier::AtPosition;
    OVERLAPPED where = at(offset);
    DWORD written = 0;
    if (!::WriteFile(native(to), data, size, &written,
                     offset == BulkCopier::AtPosition ? nullptr : &where))
        return -1;
    return written;
}

} // namespace

// Every copy here moves its bytes through the buffer.
bool KernelCopyMovesNoBytes(FileHandle, FileHandle) {
    return false;
}

// `kernelCopy` has nothing to choose here: every copy goes through the buffer.
BulkCopier::BulkCopier(CopyProgress progress, bool, StopCheck stopRequested)
    : progress_(std::move(progress)), stopRequested_(std::move(stopRequested)),
      kernelCopyUsable_(false) {}

BulkCopier::~BulkCopier() = default;

void BulkCopier::reportMoved(std::int64_t n) {
    moved_ += n;
    if (progress_)
        progress_(moved_);
}

CopyStatus BulkCopier::copy(FileHandle from, std::int64_t fromOffset, FileHandle to,
                            std::int64_t toOffset, std::int64_t count) {
    std::int64_t remaining = count;
    if (remaining <= 0)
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
        std::int64_t got;
        if (readAhead_ && fromOffset >= bufferedFrom_ && fromOffset < bufferedFrom_ + buffered_) {
            chunk += fromOffset - bufferedFrom_;
            got = std::min(remaining, bufferedFrom_ + buffered_ - fromOffset);
        } else {
            const auto want =
                static_cast<DWORD>(readAhead_ ? BufferSize : std::min(remaining, BufferSize));
            got = readAt(from, buffer_.get(), want, fromOffset);
            buffered_ = 0;
            // A source that ends before the recorded size is a failed read, never a short copy.
            if (got <= 0)
                return CopyStatus::ReadFailed;
            if (watcher_)
                watcher_->bytesRead(buffer_.get(), got);
            bufferedFrom_ = fromOffset;
            buffered_ = got;
            got = std::min(got, remaining);
        }
        for (std::int64_t written = 0; written < got;) {
            if (written > 0 && stopRequested())
                return CopyStatus::Stopped;
            const std::int64_t n =
                writeAt(to, chunk + written, static_cast<DWORD>(got - written), toOffset);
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
