/*
 * Answers each path question with one backward search through platform::LastDelimiter, using the
 * rules' folder delimiters, with the full stop added when an extension is sought, and the
 * double-byte flag, so trail bytes are skipped; the extension functions and ExtractFileName differ
 * only in that set.
 */
#include "engine/path_rules.h"

#include "platform/locale_facts.h"
#include "platform/path_parts.h"

namespace engine {
namespace {

// Index of the last full stop or folder delimiter, or npos.
std::size_t lastDelimiter(const std::string& path, const PathRules& rules, bool withFullStop) {
    return platform::LastDelimiter(
        path, withFullStop ? rules.folderDelimiters + "." : rules.folderDelimiters,
        rules.doubleByte);
}

std::size_t extensionStart(const std::string& path, const PathRules& rules) {
    const std::size_t i = lastDelimiter(path, rules, true);
    // Seeking full stops and delimiters together makes a full stop in a folder part count for
    // nothing: in "a.d/b" the last hit is '/', so there is no extension and ChangeFileExt appends.
    return (i != std::string::npos && path[i] == '.') ? i : std::string::npos;
}

} // namespace

PathRules PathRules::native() {
    return {platform::NativeFolderDelimiters(), platform::DoubleByteCodeSet()};
}

std::string ExtractFileExt(const std::string& path, const PathRules& rules) {
    const std::size_t start = extensionStart(path, rules);
    return start == std::string::npos ? std::string() : path.substr(start);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension,
                          const PathRules& rules) {
    const std::size_t start = extensionStart(path, rules);
    return (start == std::string::npos ? path : path.substr(0, start)) + extension;
}

std::string ExtractFileName(const std::string& path, const PathRules& rules) {
    const std::size_t i = lastDelimiter(path, rules, false);
    return i == std::string::npos ? path : path.substr(i + 1);
}

} // namespace engine
