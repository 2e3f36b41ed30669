#pragma once
// Hands a document, a mail address or a web address to the shell, which opens it with what the
// user has chosen for it: no owner window, the default verb, no parameters, no working folder,
// the normal show state. What the shell makes of it is not looked at.

#include <functional>
#include <string>

namespace win32_ui {

void ShellOpen(const std::wstring& target);

// Test seam: where set, ShellOpen hands the target here instead (a test machine has no mail
// program or browser to open).
extern std::function<void(const std::wstring&)> ShellOpenForTests;

} // namespace win32_ui
