#pragma once
// What each system's half gives the copy through a buffer (bulk_copy.cpp): one read and one write
// at an offset. Inside platform/ only.

#include "platform/file_functions.h"

#include <cstdint>

namespace platform::chunk_io {

// Bytes read at `offset` (0 at the end of the file), or -1 on failure.
std::int64_t ReadAt(FileHandle from, char* data, std::int64_t size, std::int64_t offset);

// A write that a signal cut short before any byte went: the caller looks at the stop request
// and tries again.
inline constexpr std::int64_t Interrupted = 0;
// Bytes written at `offset`, or at the file's own position for BulkCopier::AtPosition; a pipe
// or a terminal, which has no offsets, turns `offset` into AtPosition. Interrupted, or -1 on
// failure.
std::int64_t WriteAt(FileHandle to, const char* data, std::int64_t size, std::int64_t& offset);

} // namespace platform::chunk_io
