#pragma once
// Where a join writes its output. A regular output is written into a new unnamed file in the
// output's folder that takes the output's name only when complete, so a failed, cancelled or
// killed join leaves no debris and an earlier output untouched. A device or a pipe is written
// directly, and so is this process's own descriptor named as /dev/stdout or /proc/self/fd/N
// (where it stands). An existing output is written in place where a new file could not take its
// place unchanged: its folder cannot take a new file or refuses the rename, it is a mount point,
// it has other names (hard links), or its owner cannot be kept; the old contents are then not
// protected. A symbolic link at the output's name is resolved: its target is replaced and the
// link stays.

#include "platform/file_functions.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // discards what is not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the output cannot be written: a folder, a missing folder, an existing file the
    // user may not write or that another Kerbolo action holds.
    // A pipe without a reader is waited for until `stopRequested` says so.
    bool open(const std::string& path, const std::function<bool()>& stopRequested = {});
    FileHandle handle() const { return fd_; }
    // Puts the written bytes in place; a replaced file is flushed to disk first. False when the
    // bytes could not be made the output (they are then discarded).
    bool commit();
    void discard();

private:
    enum class Way { Direct, Unnamed, NamedTemporary };
    bool openDevice(bool pipe, const std::function<bool()>& stopRequested);
    bool openNew(std::optional<unsigned> exactMode); // none: a new file's usual mode
    bool writeDirectly();
    bool nameUnnamed();
    bool copyIntoExisting();
    void dropNew();

    Way way_ = Way::Direct;
    FileHandle fd_ = InvalidHandle;       // where the bytes go
    FileHandle existing_ = InvalidHandle; // the output being replaced, locked while we work
    bool replacing_ = false;
    std::string target_;    // the output's path with its final links resolved
    std::string temporary_; // the named temporary file, on file systems without unnamed ones
};

} // namespace platform
