#pragma once
// Messages are kept as UTF-8; a terminal under another locale expects its own character set.

#include <string>

namespace cli {

// `utf8` in the character set of the current locale (its code set, or the ANSI code page), as the
// system converts it. Call after the locale has been adopted. When the text cannot be
// represented or the conversion is unavailable, the UTF-8 text comes back unchanged: bytes the
// user can still read or pipe are better than nothing.
std::string ToLocaleCharset(const std::string& utf8);

} // namespace cli
