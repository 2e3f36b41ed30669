#include "engine/path_rules.h"

#include "platform/locale_facts.h"

namespace engine {
namespace {

// A byte is a trail byte when it lies in the trail range and the unbroken run of lead-class
// bytes just before it is odd. The full stop, the colon and the slash lie below that range.
bool isTrailByte(const std::string& path, std::size_t index) {
    if (!platform::IsTrailByteValue(static_cast<unsigned char>(path[index])))
        return false;
    std::size_t run = 0;
    while (run < index && platform::IsLeadByte(static_cast<unsigned char>(path[index - run - 1])))
        ++run;
    return run % 2 == 1;
}

// Index of the last full stop or folder delimiter, or npos.
std::size_t lastDelimiter(const std::string& path, const PathRules& rules, bool withFullStop) {
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        const bool delimiter =
            (withFullStop && c == '.') || rules.folderDelimiters.find(c) != std::string::npos;
        if (delimiter && !(rules.doubleByte && isTrailByte(path, i)))
            return i;
    }
    return std::string::npos;
}

std::size_t extensionStart(const std::string& path, const PathRules& rules) {
    const std::size_t i = lastDelimiter(path, rules, true);
    return (i != std::string::npos && path[i] == '.') ? i : std::string::npos;
}

} // namespace

PathRules PathRules::native() {
    return posix(platform::DoubleByteCodeSet());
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
