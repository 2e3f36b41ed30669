#pragma once
// The program's message boxes, titled with the application title, modal over `owner` (none: a
// box of its own). Texts in UTF-8, as the text table keeps them.

#include <windows.h>

#include <string>

namespace win32_ui {

// One OK, no icon.
void ShowMessage(HWND owner, const std::string& utf8);
// Yes and No with the question icon, No the default: true only for Yes.
bool AskYesNo(HWND owner, const std::string& utf8);
// One OK with the error icon.
void ShowError(HWND owner, const std::string& utf8);

} // namespace win32_ui
