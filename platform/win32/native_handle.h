#pragma once
// A FileHandle holds the system's HANDLE, a pointer; InvalidHandle (-1) is INVALID_HANDLE_VALUE.

#include "platform/file_functions.h"

namespace platform::win32 {

inline void* Native(FileHandle handle) {
    return reinterpret_cast<void*>(handle);
}

inline FileHandle Ours(void* handle) {
    return reinterpret_cast<FileHandle>(handle);
}

} // namespace platform::win32
