#pragma once
// File names are bytes in the locale's code set; the window shows and takes text. These convert
// between the two without losing a name's bytes unnoticed.

#include <optional>
#include <string>

namespace platform {

// The code set names are in: the locale's (nl_langinfo(CODESET)), UTF-8 for the C locale's
// plain ASCII, as Qt reads names there. Read at the first use; tests may set another.
const std::string& NameCodeSet();
void SetNameCodeSet(std::string codeSet);

// `bytes` as UTF-8 text; each byte that is no character of the code set becomes U+FFFD.
std::string NameToUtf8(const std::string& bytes);
// Whether every byte of `bytes` is part of a character of the code set.
bool NameIsText(const std::string& bytes);
// `utf8` in the code set; empty when a character has no place in it.
std::optional<std::string> NameFromUtf8(const std::string& utf8);

} // namespace platform
