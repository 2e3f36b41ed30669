#include "platform/write_failure.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace platform {

WriteFailure LastWriteFailure() {
    switch (errno) {
    case ENOSPC:
    case EDQUOT:
        return WriteFailure::NoSpace;
    case EROFS:
        return WriteFailure::ReadOnly;
    case ENAMETOOLONG:
        return WriteFailure::NameTooLong;
    case EACCES:
    case EPERM:
        return WriteFailure::NoPermission;
    default:
        return WriteFailure::Unknown;
    }
}

std::optional<std::int64_t> FreeSpaceIn(const std::string& folder) {
    struct statvfs facts;
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &facts) != 0)
        return std::nullopt;
    // f_bavail: what an unprivileged user may take (root may dip into the reserve; it is not
    // promised, so it is not told).
    return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
}

} // namespace platform
