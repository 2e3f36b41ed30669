/*
 * Reads the thread's last system error and sorts it into the few reasons a user can act on, and
 * asks the system how many bytes the user may still write to a folder's volume.
 */
#include "platform/write_failure.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {
namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers do not name.
constexpr DWORD DiskQuotaExceeded = 1295;
} // namespace

WriteFailure LastWriteFailure() {
    // This must be the first system call after the failure, since a later call may overwrite the
    // code. Codes not listed give Unknown.
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded:
        return WriteFailure::NoSpace;
    case ERROR_WRITE_PROTECT:
        return WriteFailure::ReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return WriteFailure::NameTooLong;
    case ERROR_ACCESS_DENIED:
        return WriteFailure::NoPermission;
    default:
        return WriteFailure::Unknown;
    }
}

std::optional<std::int64_t> FreeSpaceIn(const std::string& folder) {
    const auto wide = win32::Wide(folder.empty() ? std::string(".") : folder);
    ULARGE_INTEGER available;
    // The first out-parameter is the space available to the calling user, so quotas are counted. A
    // path the system cannot resolve gives nothing.
    if (!wide || !GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return static_cast<std::int64_t>(available.QuadPart);
}

} // namespace platform
