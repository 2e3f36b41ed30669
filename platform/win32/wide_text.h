#pragma once
// Names are bytes in the ANSI code page, as the user gave them; the system's own functions take
// UTF-16. Converted here, once per call, so that the path rules see the user's bytes.

#include "platform/file_functions.h"

#include <optional>
#include <string>

namespace platform::win32 {

// `bytes` (in the ANSI code page) in UTF-16; nothing when they are no text of that code page.
std::optional<std::wstring> Wide(const std::string& bytes);
// `wide` in the ANSI code page; nothing when a character has no place there (never a best fit:
// "ä" must not become "a", a name another file may have).
std::optional<std::string> Narrow(const std::wstring& wide);
// `bytes` in `codePage` as UTF-16; nothing when they are no text of that code page.
std::optional<std::wstring> WideIn(unsigned codePage, const std::string& bytes);
// The same between UTF-8 and UTF-16.
std::wstring WideFromUtf8(const std::string& utf8);
std::optional<std::string> NarrowTo(unsigned codePage, const std::wstring& wide);
// `wide` in UTF-8 with its letter case folded as the file system folds it: one key for all the
// spellings of a name.
std::optional<std::string> FoldedKey(std::wstring wide);

// GetLastError()'s code in the actions' terms.
FileFailure FailureOf(unsigned long error);

} // namespace platform::win32
