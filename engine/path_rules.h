#pragma once
// Path rules the piece naming rests on: extension, changing it, the file-name part.
// Paths are byte strings in the system's multibyte code set.

#include <string>

namespace engine {

struct PathRules {
    std::string folderDelimiters; // bytes that end a folder or drive part
    bool doubleByte = false;      // trail bytes of double-byte characters are never delimiters

    static PathRules windows(bool doubleByte = false) { return {"\\:", doubleByte}; }
    static PathRules posix(bool doubleByte = false) { return {"/", doubleByte}; }
    // This machine's delimiters with the code set read at start.
    static PathRules native();
};

// Everything from the last full stop, when no folder delimiter follows it; else empty.
std::string ExtractFileExt(const std::string& path, const PathRules& rules = PathRules::native());
// Replaces that extension with `extension`, or appends `extension` when there is none.
std::string ChangeFileExt(const std::string& path, const std::string& extension,
                          const PathRules& rules = PathRules::native());
// The text after the last folder delimiter.
std::string ExtractFileName(const std::string& path, const PathRules& rules = PathRules::native());

} // namespace engine
