#include "cli/locale_text.h"

#include "platform/win32/wide_text.h"

namespace cli {

// The locale's character set is the ANSI code page, the one the names are in.
std::string ToLocaleCharset(const std::string& utf8) {
    const std::wstring wide = platform::win32::WideFromUtf8(utf8);
    if (wide.empty())
        return utf8;
    return platform::win32::Narrow(wide).value_or(utf8);
}

} // namespace cli
