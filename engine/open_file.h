#pragma once
// Closes its file on every way out of an action.

#include "platform/file_functions.h"

#include <string>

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

// Writes all of `text` at the file's position, write after write: false at the first that moves
// nothing.
inline bool WriteWhole(platform::FileHandle file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const auto n = platform::FileWrite(file, text.data() + done,
                                           static_cast<std::int64_t>(text.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads `count` bytes at `offset`, read after read: false at the first that gives nothing (the
// file ends sooner) or fails.
inline bool ReadWholeAt(platform::FileHandle file, void* buffer, std::int64_t count,
                        std::int64_t offset) {
    auto* at = static_cast<char*>(buffer);
    while (count > 0) {
        const std::int64_t got = platform::FileReadAt(file, at, count, offset);
        if (got <= 0)
            return false;
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

} // namespace engine
