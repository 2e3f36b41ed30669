#pragma once
// Moves a stretch of bytes between two files in bounded memory: in the kernel where it can
// (copy_file_range), otherwise through one fixed buffer.

#include "platform/file_functions.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

enum class CopyStatus { Done, ReadFailed, WriteFailed, Stopped };

// Called after each transfer with the bytes moved by this copier so far.
using CopyProgress = std::function<void(std::int64_t bytesMoved)>;
// Asked before each chunk (64 MiB at most); true stops the copy.
using StopCheck = std::function<bool()>;

// A second reader of what a copy reads (a hash), shown each chunk on the copy's own thread
// between its read and its write, while the bytes are in the cache: they cross memory once.
class ReadWatcher {
public:
    virtual ~ReadWatcher() = default;
    // `size` bytes were read, in the order of the copies.
    virtual void bytesRead(const char* data, std::int64_t size) = 0;
};

// The kernel copy can carry the bytes between these two files (both regular, on one file
// system). A hash then reads them beside it, on a second thread, while the copy reads them, and
// finds them in the cache: that costs less than a copy through a buffer, and where the file system
// shares blocks (XFS, btrfs) or copies on its server, the copy still moves none of them.
bool KernelCopyCarries(FileHandle from, FileHandle to);

class BulkCopier {
public:
    // `kernelCopy` false forces the buffered path, as on a kernel without copy_file_range.
    explicit BulkCopier(CopyProgress progress = {}, bool kernelCopy = true,
                        StopCheck stopRequested = {});
    ~BulkCopier();
    BulkCopier(const BulkCopier&) = delete;
    BulkCopier& operator=(const BulkCopier&) = delete;

    // Copies exactly `count` bytes from `from` at `fromOffset` to `to` at `toOffset`, or at its
    // own position (moving it on) for AtPosition. A read that ends before `count` bytes is a read
    // failure, never a silent short copy.
    CopyStatus copy(FileHandle from, std::int64_t fromOffset, FileHandle to, std::int64_t toOffset,
                    std::int64_t count);

    // Copies as copy() does, but always through `memory` (`count` bytes of the caller's), which
    // then holds the bytes written: for a caller that works on them after the copy, without a
    // second read or a copy between buffers. The watcher is shown each chunk; no read-ahead.
    CopyStatus copyThrough(FileHandle from, std::int64_t fromOffset, FileHandle to,
                           std::int64_t toOffset, std::int64_t count, char* memory);

    // Serves reads from one buffer-full of the source at a time: many small copies then cost a
    // write each, not a transfer each. Only for a copier whose every copy reads the same open
    // file, and with the buffered path.
    void readAhead() { readAhead_ = true; }
    // Copies through the buffer from now on, showing the watcher every byte read. With
    // readAhead() the copies must read the source once, in order.
    void watchReads(ReadWatcher* watcher) {
        watcher_ = watcher;
        kernelCopyUsable_ = false;
    }

    // Small enough that a chunk is still in the cache for its watcher.
    static constexpr std::int64_t BufferSize = 1 << 18;
    // Where a stream, or a descriptor shared with others (standard output), stands.
    static constexpr std::int64_t AtPosition = -1;

private:
    CopyStatus copyThroughBuffer(FileHandle from, std::int64_t& fromOffset, FileHandle to,
                                 std::int64_t& toOffset, std::int64_t& remaining,
                                 char* memory = nullptr);
    void reportMoved(std::int64_t n);
    bool stopRequested() const { return stopRequested_ && stopRequested_(); }

    CopyProgress progress_;
    StopCheck stopRequested_;
    std::unique_ptr<char[]> buffer_;
    ReadWatcher* watcher_ = nullptr;
    std::int64_t moved_ = 0;
    bool kernelCopyUsable_ = true;
    bool readAhead_ = false;
    std::int64_t bufferedFrom_ = 0; // the source offset of the buffer's first byte
    std::int64_t buffered_ = 0;     // bytes of the source in the buffer
};

} // namespace platform
