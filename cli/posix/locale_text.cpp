#include "cli/locale_text.h"

#include "platform/name_text.h"

namespace cli {

// The names' own conversion: messages and names go to the terminal in one character set.
std::string ToLocaleCharset(const std::string& utf8) {
    return platform::NameFromUtf8(utf8).value_or(utf8);
}

} // namespace cli
