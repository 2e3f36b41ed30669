#pragma once
// The path fields hold UTF-16 text; files are named in UTF-8 (platform/win32/wide_text.h), which
// holds every character. A field's text becomes that name, or is refused with the reason in the
// window's language when it holds a lone surrogate, which is no character at all.

#include "texts/texts.h"

#include <string>

namespace win32_ui {

struct FieldName {
    std::string bytes;   // the file's name
    std::string refusal; // UTF-8; empty when `bytes` names the file
};
FieldName NameOfText(const std::wstring& text, const texts::TextColumn& column);

// A name's bytes as a field shows them.
std::wstring ShownName(const std::string& bytes);

// The character set a refusal names: every name Windows takes is Unicode, and a lone surrogate
// is the one thing Unicode cannot hold.
inline constexpr char NamesCharacterSet[] = "Unicode";
// The refusal of a name that holds a lone surrogate, in the window's language (UTF-8).
std::string RefusalOfUnicode(const std::wstring& text, const texts::TextColumn& column);

} // namespace win32_ui
