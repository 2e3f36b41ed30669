#pragma once
// Where a join writes its output. A regular output is written into a new file in the output's
// folder that no one can join or mistake for the output, and that takes the output's name only
// when complete: a failed, cancelled or killed join leaves an earlier output untouched and no
// debris that the next join onto that output does not remove. A device or a pipe is written
// directly. Each system's half says how it keeps that promise (posix/, win32/).
//
// A symbolic link at the output's name is resolved where the system has them: its target is
// replaced and the link stays.

#include "platform/file_functions.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class CommitStatus {
    Placed,            // the output holds the written bytes
    Failed,            // the bytes could not be made the output; the old output is as it was
    Stopped,           // a stop request ended the copy over the old file before it began
    PartlyOverwritten, // the copy over the old file did not finish; the bytes are kept
};

struct CommitResult {
    CommitStatus status = CommitStatus::Placed;
    std::string keptAs; // PartlyOverwritten: the absolute path of the complete written file
    explicit operator bool() const { return status == CommitStatus::Placed; }
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // discards what is not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the output cannot be written: a folder, a missing folder, an existing file the
    // user may not write or that another Kerbolo action holds, a new file that cannot be made
    // (no descriptor, no room, no inode). An old output is never written for such a failure.
    // `stopRequested` is asked while a pipe without a reader is waited for, and between the
    // chunks of a copy over an old file.
    bool open(const std::string& path, const std::function<bool()>& stopRequested = {});
    FileHandle handle() const { return fd_; }
    // The file being replaced, held since open() and readable where the user may read it
    // (InvalidHandle otherwise, and for a new output): a file written anew from its own whole
    // parts reads them here, since every other open of it is kept away while it is replaced.
    FileHandle replaced() const { return replacedReadable_ ? existing_ : InvalidHandle; }
    // The bytes go straight to the output (a device, a pipe, a terminal, a descriptor shared
    // with others): nothing written can be taken back.
    bool writesInPlace() const { return way_ == Way::Direct && fd_ != InvalidHandle; }
    // Puts the written bytes in place; a replaced file is flushed to disk first.
    CommitResult commit();
    void discard();

private:
    enum class Way { Direct, Unnamed, NamedTemporary };
    bool openDevice(bool pipe);
    bool openNew(const std::string& folder, std::optional<unsigned> exactMode);
    bool openCopyBack();
    bool nameUnnamed();
    bool nameTemporaryIn(const std::string& folder);
    CommitResult copyBack();
    void dropNew();

    Way way_ = Way::Direct;
    FileHandle fd_ = InvalidHandle;       // where the bytes go
    FileHandle existing_ = InvalidHandle; // the output being replaced, locked while we work
    bool replacing_ = false;
    bool replacedReadable_ = false;
    bool copyBack_ = false;       // the bytes are copied over `existing_` when complete
    std::string target_;          // the output's path with its final links resolved
    std::string mark_;            // the temporaries' name prefix, telling the output they serve
    std::string temporary_;       // the name of `fd_`, while it has one
    std::string temporaryFolder_; // where `fd_` was made
    unsigned existingMode_ = 0;
    std::function<bool()> stopRequested_;
};

// Whether an output at `path` would be written in place, as far as can be told before it is
// opened: what the name leads to is a device, a pipe, a terminal or a descriptor of this process.
bool OutputWritesInPlace(const std::string& path);

// Removes the temporaries in `folder` whose name carries `mark` and that no live join holds.
// Exposed for tests.
void RemoveLeftoverTemporaries(const std::string& folder, const std::string& mark);
// The name prefix of the temporaries serving the output at `path` (its folder must exist).
std::string TemporaryMarkFor(const std::string& path);

} // namespace platform
