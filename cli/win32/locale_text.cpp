#include "cli/locale_text.h"

namespace cli {

// Texts and names are UTF-8 on Windows, whatever the ANSI code page (console.cpp writes them:
// UTF-16 to a console, UTF-8 to a file or a pipe).
std::string ToLocaleCharset(const std::string& utf8) {
    return utf8;
}

} // namespace cli
