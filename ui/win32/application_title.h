#pragma once
// The application title of the Win32 windows: this program's own file name by the title rule
// ("Kerbolo" for Kerbolo.exe), the title of every box the program shows.

#include <string>

namespace win32_ui {

const std::wstring& ApplicationTitle();

} // namespace win32_ui
