/*
 * Copies a byte range from one handle to another, chunk by chunk, through the copier's own buffer
 * or caller-given memory. After each chunk it adds the bytes to a running total passed to the
 * progress callback. A stop check runs before each chunk and between partial or interrupted
 * writes. With read-ahead on and no caller memory, it reads a whole buffer and serves later ranges
 * that fall inside that window without reading again.
 */
#include "platform/bulk_copy.h"

#include "platform/chunk_io.h"

#include <algorithm>

namespace platform {

BulkCopier::BulkCopier(CopyProgress progress, bool kernelCopy, StopCheck stopRequested)
    : progress_(std::move(progress)), stopRequested_(std::move(stopRequested)),
      kernelCopyUsable_(kernelCopy) {}

BulkCopier::~BulkCopier() = default;

void BulkCopier::reportMoved(std::int64_t n) {
    moved_ += n;
    if (progress_)
        progress_(moved_);
}

CopyStatus BulkCopier::copyThroughBuffer(FileHandle from, std::int64_t& fromOffset, FileHandle to,
                                         std::int64_t& toOffset, std::int64_t& remaining,
                                         char* memory) {
    if (!buffer_ && !memory)
        buffer_ = std::make_unique<char[]>(BufferSize);
    // Caller memory moves forward by each chunk, so no window is kept in it to read from again.
    const bool readAhead = readAhead_ && !memory;
    while (remaining > 0) {
        if (stopRequested())
            return CopyStatus::Stopped;
        char* const into = memory ? memory : buffer_.get();
        const char* chunk = into;
        std::int64_t got;
        // E.g. window from 0 holding 1000 bytes, fromOffset 300, remaining 500: chunk starts 300
        // bytes in and got is min(500, 700) = 500.
        if (readAhead && fromOffset >= bufferedFrom_ && fromOffset < bufferedFrom_ + buffered_) {
            chunk += fromOffset - bufferedFrom_;
            got = std::min(remaining, bufferedFrom_ + buffered_ - fromOffset);
        } else {
            const std::int64_t want = readAhead ? BufferSize : std::min(remaining, BufferSize);
            got = chunk_io::ReadAt(from, into, want, fromOffset);
            // Cleared before the failure return, so a failed read leaves no stale window.
            buffered_ = 0;
            // A source that ends before the recorded size is a failed read, never a short copy.
            if (got <= 0)
                return CopyStatus::ReadFailed;
            if (watcher_)
                watcher_->bytesRead(into, got);
            bufferedFrom_ = memory ? 0 : fromOffset;
            buffered_ = memory ? 0 : got;
            got = std::min(got, remaining);
        }
        for (std::int64_t written = 0; written < got;) {
            // A signal that asks to stop may cut a write to a full pipe short; the rest would
            // wait for a reader that may never drain it.
            if (written > 0 && stopRequested())
                return CopyStatus::Stopped;
            std::int64_t n;
            while ((n = chunk_io::WriteAt(to, chunk + written, got - written, toOffset)) ==
                   chunk_io::Interrupted)
                if (stopRequested())
                    return CopyStatus::Stopped;
            if (n < 0)
                return CopyStatus::WriteFailed;
            written += n;
            // An AtPosition target stays AtPosition rather than being advanced like an offset.
            if (toOffset != AtPosition)
                toOffset += n;
        }
        fromOffset += got;
        remaining -= got;
        if (memory)
            memory += got;
        reportMoved(got);
    }
    return CopyStatus::Done;
}

// Offsets and count are taken by value, so the caller's stay unchanged while the buffered copy
// advances its own.
CopyStatus BulkCopier::copyThrough(FileHandle from, std::int64_t fromOffset, FileHandle to,
                                   std::int64_t toOffset, std::int64_t count, char* memory) {
    return copyThroughBuffer(from, fromOffset, to, toOffset, count, memory);
}

} // namespace platform
