#include "platform/locale_facts.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

// The C library's locale stays "C": the number conversion reads the separator from here only.
void ReadLocaleFacts() {
    wchar_t separator[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    const auto narrow =
        length > 1 ? win32::Narrow(std::wstring(separator, static_cast<std::size_t>(length - 1)))
                   : std::nullopt;
    SetDecimalSeparator(narrow && !narrow->empty() ? *narrow : ".");
    // Names are UTF-8 (wide_text.h), whose trail bytes are never a delimiter's, whatever the ANSI
    // code page: a name of code page 936 whose trail byte was a backslash's is one character.
    SetDoubleByteCodeSet(false);
}

} // namespace platform
