// The Windows half of the copy: ReadFile and WriteFile at explicit offsets, for the loop through
// one fixed buffer (bulk_copy.cpp). Not CopyFileEx: a piece is a stretch of its source, and
// progress and a stop must be seen per chunk.

#include "platform/bulk_copy.h"

#include "platform/chunk_io.h"
#include "platform/win32/native_handle.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

} // namespace

// Every copy here moves its bytes through the buffer.
bool KernelCopyCarries(FileHandle, FileHandle) {
    return false;
}

// Every copy goes through the buffer: `kernelCopy` has nothing to choose here.
CopyStatus BulkCopier::copy(FileHandle from, std::int64_t fromOffset, FileHandle to,
                            std::int64_t toOffset, std::int64_t count) {
    std::int64_t remaining = count;
    if (remaining <= 0)
        return CopyStatus::Done;
    return copyThroughBuffer(from, fromOffset, to, toOffset, remaining);
}

namespace chunk_io {

std::int64_t ReadAt(FileHandle from, char* data, std::int64_t size, std::int64_t offset) {
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (::ReadFile(win32::Native(from), data, static_cast<DWORD>(size), &got, &where))
        return got;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// No signal cuts a write short here: a write of nothing is a failure.
std::int64_t WriteAt(FileHandle to, const char* data, std::int64_t size, std::int64_t& offset) {
    if (offset != BulkCopier::AtPosition && ::GetFileType(win32::Native(to)) != FILE_TYPE_DISK)
        offset = BulkCopier::AtPosition;
    OVERLAPPED where = at(offset);
    DWORD written = 0;
    if (!::WriteFile(win32::Native(to), data, static_cast<DWORD>(size), &written,
                     offset == BulkCopier::AtPosition ? nullptr : &where) ||
        written == 0)
        return -1;
    return written;
}

} // namespace chunk_io

} // namespace platform
