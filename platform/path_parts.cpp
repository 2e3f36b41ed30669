#include "platform/path_parts.h"

#include "platform/locale_facts.h"

namespace platform {
namespace {

// A byte is a trail byte when it lies in the trail range and the unbroken run of lead-class
// bytes just before it is odd. The full stop, the colon and the slash lie below that range.
bool isTrailByte(std::string_view path, std::size_t index) {
    if (!IsTrailByteValue(static_cast<unsigned char>(path[index])))
        return false;
    std::size_t run = 0;
    while (run < index && IsLeadByte(static_cast<unsigned char>(path[index - run - 1])))
        ++run;
    return run % 2 == 1;
}

std::size_t lastNativeDelimiter(const std::string& path) {
    return LastDelimiter(path, NativeFolderDelimiters(), DoubleByteCodeSet());
}

} // namespace

std::size_t LastDelimiter(std::string_view path, std::string_view delimiters, bool doubleByte) {
    for (std::size_t i = path.size(); i-- > 0;)
        if (delimiters.find(path[i]) != std::string_view::npos &&
            !(doubleByte && isTrailByte(path, i)))
            return i;
    return std::string_view::npos;
}

std::string FolderOf(const std::string& path) {
    const std::size_t i = lastNativeDelimiter(path);
    return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t i = lastNativeDelimiter(path);
    return i == std::string::npos ? path : path.substr(i + 1);
}

} // namespace platform
