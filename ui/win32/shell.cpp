/*
 * Opens a target through the shell, unless a test hook is set, which then gets the target instead.
 */
#include "ui/win32/shell.h"

#include <windows.h>

#include <shellapi.h>

namespace win32_ui {

std::function<void(const std::wstring&)> ShellOpenForTests;

void ShellOpen(const std::wstring& target) {
    if (ShellOpenForTests) {
        ShellOpenForTests(target);
        return;
    }
    ::ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace win32_ui
