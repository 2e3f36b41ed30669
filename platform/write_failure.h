#pragma once
// Why a file could not be created or written, in words a user can act on, and the room left.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class WriteFailure {
    Unknown,      // no reason the system told that the user could act on
    NoSpace,      // the file system (or the user's quota on it) is full
    ReadOnly,     // the file system is mounted read-only, or the medium is write-protected
    NameTooLong,  // a name is beyond what the file system takes
    NoPermission, // the user may not write there
};

// The reason of the last failed file call on this thread; read it at once, before another call.
WriteFailure LastWriteFailure();

// The bytes the user may still write on the file system that holds `folder` ("" is the current
// one); nothing where the system does not tell.
std::optional<std::int64_t> FreeSpaceIn(const std::string& folder);

} // namespace platform
