#include "platform/name_text.h"

#include "platform/win32/wide_text.h"

#include <algorithm>
#include <windows.h>

namespace platform {
namespace {

// The names' code page: UTF-8, in which every name Windows takes is text (the ANSI code page
// held only some, and refused the rest), unless a test has set another ("CP936").
unsigned& codePage() {
    static unsigned page = CP_UTF8;
    return page;
}

std::string& codeSetName() {
    static std::string name = "UTF-8";
    return name;
}

// The length of the character that starts at `at`: two bytes after a lead byte of a double-byte
// code page, else one.
std::size_t characterAt(const std::string& bytes, std::size_t at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (codePage() == CP_UTF8) { // the length its lead byte gives, as far as the bytes go
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return std::min(length, bytes.size() - at);
    }
    return at + 1 < bytes.size() && ::IsDBCSLeadByteEx(codePage(), byte) ? 2 : 1;
}

} // namespace

const std::string& NameCodeSet() {
    return codeSetName();
}

void SetNameCodeSet(std::string set) {
    if (set == "UTF-8")
        codePage() = CP_UTF8;
    else if (set.rfind("CP", 0) == 0)
        codePage() = static_cast<unsigned>(std::stoul(set.substr(2)));
    codeSetName() = std::move(set);
}

std::string NameToUtf8(const std::string& bytes) {
    if (const auto wide = win32::WideIn(codePage(), bytes))
        return win32::NarrowTo(CP_UTF8, *wide).value_or(std::string());
    // Character by character, so that only the bytes that are none become U+FFFD.
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = characterAt(bytes, at);
        const auto wide = win32::WideIn(codePage(), bytes.substr(at, length));
        if (wide) {
            text += win32::NarrowTo(CP_UTF8, *wide).value_or(std::string());
            at += length;
        } else {
            text += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return text;
}

bool NameIsText(const std::string& bytes) {
    return win32::WideIn(codePage(), bytes).has_value();
}

std::optional<std::string> NameFromUtf8(const std::string& utf8) {
    const auto wide = win32::WideIn(CP_UTF8, utf8);
    if (!wide)
        return std::nullopt;
    return win32::NarrowTo(codePage(), *wide);
}

} // namespace platform
