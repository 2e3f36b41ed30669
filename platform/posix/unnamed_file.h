#pragma once
// Files with no name yet (O_TMPFILE): where the file system has them, a join's output vanishes
// with the program until it is complete.

#include "platform/file_functions.h"

#include <string>

namespace platform {

// A new file in the folder of `path`, with no name yet and `mode` under the umask.
// InvalidHandle, errno EOPNOTSUPP, where the file system has none.
FileHandle CreateUnnamedFileBeside(const std::string& path, unsigned mode);
// Gives an unnamed file the name `path`; fails (EEXIST) when the name is taken.
bool NameUnnamedFile(FileHandle handle, const std::string& path);
// The file system has no unnamed files (FAT, exFAT): use a named one instead.
bool NoUnnamedFiles(int error);

} // namespace platform
