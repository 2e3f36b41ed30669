#pragma once
// The folder and name parts of a path by this system's own delimiters, with the trail-byte rule
// of double-byte code sets: a trail byte that equals a delimiter divides nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The bytes that end a folder or drive part of a path on this system.
const std::string& NativeFolderDelimiters();
// The byte put between a folder and a name inside it.
char NativeFolderSeparator();

// Index of the last byte of `path` that is one of `delimiters`, skipping trail bytes of
// double-byte characters when `doubleByte`; npos when there is none.
std::size_t LastDelimiter(std::string_view path, std::string_view delimiters, bool doubleByte);

// The folder part of a path, with its final delimiter ("" for a bare name), and the name after
// it; by the native delimiters and the code set read at start.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

} // namespace platform
