#pragma once
// Names are kept in UTF-8, every character Windows takes in a name, whatever the ANSI code page;
// the system's own functions take UTF-16. Converted here, once per call. A trail byte of UTF-8 is
// never a delimiter's, so the path rules need no double-byte rule for names.

#include "platform/file_functions.h"

#include <optional>
#include <string>

namespace platform::win32 {

// A name (UTF-8) in UTF-16; nothing when its bytes are no UTF-8.
std::optional<std::wstring> Wide(const std::string& bytes);
// A name the system gives (UTF-16) in UTF-8; nothing when it holds a lone surrogate, which is no
// character (made U+FFFD it would name another file).
std::optional<std::string> Narrow(const std::wstring& wide);
// `wide` holds a surrogate without its pair: no character, the one thing UTF-8 cannot hold.
bool HasLoneSurrogate(const std::wstring& wide);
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
