#pragma once
// Closes its file on every way out of an action.

#include "platform/file_functions.h"

namespace engine {

class OpenFile {
public:
    explicit OpenFile(platform::FileHandle handle) : handle_(handle) {}
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept : handle_(other.release()) {}

    platform::FileHandle get() const { return handle_; }
    bool valid() const { return handle_ != platform::InvalidHandle; }
    // Hands the file over to a new owner, who closes it.
    platform::FileHandle release() {
        const platform::FileHandle handle = handle_;
        handle_ = platform::InvalidHandle;
        return handle;
    }
    // False when the close reports a failed write.
    bool close() {
        const bool closed = platform::FileClose(handle_);
        handle_ = platform::InvalidHandle;
        return closed;
    }

private:
    platform::FileHandle handle_;
};

} // namespace engine
