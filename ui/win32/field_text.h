#pragma once
// The path fields hold UTF-16 text; files are named by bytes of the ANSI code page. A field's
// text becomes those bytes, or is refused with the reason in the window's language when a
// character has no place in the code page (never a best fit: "ä" must not become "a").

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

} // namespace win32_ui
