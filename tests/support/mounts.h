#pragma once
// File systems a test mounts for itself (as root): a small tmpfs for a full disk or no free
// inodes, a bind mount, an exFAT image through FUSE, an XFS image that shares blocks. Each is
// unmounted when it goes; when the machine does not allow it, `ok()` is false and `why()` says what
// was missing.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace testing_support {

class Mount {
public:
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() { unmount(); }
    Mount(Mount&& other) noexcept
        : where_(std::move(other.where_)), why_(std::move(other.why_)),
          loopDevice_(std::move(other.loopDevice_)) {
        other.where_.clear();
        other.loopDevice_.clear();
    }

    // A tmpfs at the folder `where` with mount options such as "size=1m,nr_inodes=16".
    static Mount Tmpfs(const std::string& where, const std::string& options) {
        Mount m(where);
        if (::mount("kerbolo-test", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m.why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return m;
    }
    // The file or folder `from` also seen at `where` (which must exist, of the same kind).
    static Mount Bind(const std::string& from, const std::string& where) {
        Mount m(where);
        if (::mount(from.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0)
            m.why_ = std::string("cannot bind-mount: ") + std::strerror(errno);
        return m;
    }
    // An exFAT file system of `megabytes` in the image file `image`, through a loop device and
    // the FUSE driver (exfat-fuse, exfatprogs), mounted at the folder `where`.
    // `options`, when given, are the driver's mount options ("uid=65534,umask=000").
    static Mount Exfat(const std::string& image, const std::string& where, int megabytes,
                       const std::string& options = {}) {
        Mount m(where);
        if (::access("/dev/fuse", F_OK) != 0) {
            m.why_ = "no /dev/fuse on this machine";
            return m;
        }
        const std::string device = image + ".device";
        const std::string commands =
            "command -v mkfs.exfat && command -v mount.exfat-fuse && truncate -s " +
            std::to_string(megabytes) + "M '" + image + "' && mkfs.exfat '" + image +
            "' && losetup -f --show '" + image + "' > '" + device + "' && mount.exfat-fuse " +
            (options.empty() ? "" : "-o '" + options + "' ") + "\"$(cat '" + device + "')\" '" +
            where + "'";
        if (std::system(("{ " + commands + "; } >/dev/null 2>&1").c_str()) != 0) {
            m.why_ = "cannot mount an exFAT image through FUSE (needs exfat-fuse, exfatprogs, a "
                     "loop device)";
            m.loopDevice_ = device;
            return m;
        }
        m.loopDevice_ = device;
        return m;
    }

    // An XFS file system with shared blocks (reflink) in the sparse image file `image`, through
    // a loop device (xfsprogs), mounted at the folder `where`. XFS is made no smaller than 300 MiB.
    static Mount Xfs(const std::string& image, const std::string& where) {
        Mount m(where);
        const std::string commands = "command -v mkfs.xfs && truncate -s 300M '" + image +
                                     "' && mkfs.xfs -q -f -m reflink=1 '" + image +
                                     "' && mount -o loop '" + image + "' '" + where + "'";
        if (std::system(("{ " + commands + "; } >/dev/null 2>&1").c_str()) != 0)
            m.why_ = "cannot mount an XFS image (needs xfsprogs, a loop device, root)";
        return m;
    }

    // Makes the mounted file system read-only, or writable again, where it stands.
    bool remount(bool readOnly) {
        return ok() && ::mount(nullptr, where_.c_str(), nullptr,
                               MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    explicit Mount(std::string where) : where_(std::move(where)) {}
    void unmount() {
        if (!where_.empty() && ok())
            ::umount2(where_.c_str(), MNT_DETACH);
        if (!loopDevice_.empty()) {
            const std::string detach = "{ [ -s '" + loopDevice_ + "' ] && losetup -d \"$(cat '" +
                                       loopDevice_ + "')\"; rm -f '" + loopDevice_ +
                                       "'; } >/dev/null 2>&1";
            if (std::system(detach.c_str()) != 0) {
                // Nothing more can be done; the image goes with its folder.
            }
        }
        where_.clear();
        loopDevice_.clear();
    }

    std::string where_;
    std::string why_;
    std::string loopDevice_; // the file naming the loop device behind an exFAT image
};

// A loop device over the file `image` (as root, with losetup), detached when it goes; when the
// machine does not allow it, `ok()` is false and `why()` says so.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) {
        const std::string command = "losetup -f --show '" + image + "' 2>/dev/null";
        if (FILE* answer = ::popen(command.c_str(), "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, answer))
                path_ = std::string(line, std::strcspn(line, "\n"));
            if (::pclose(answer) != 0)
                path_.clear();
        }
    }
    ~LoopDevice() {
        if (!path_.empty() &&
            std::system(("losetup -d '" + path_ + "' 2>/dev/null").c_str()) != 0) {
            // Nothing more can be done; the kernel frees it with its image.
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string why() const { return "cannot set up a loop device (needs root and losetup)"; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace testing_support
