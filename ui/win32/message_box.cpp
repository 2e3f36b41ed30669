/*
 * Shows message boxes whose text is converted from UTF-8 and whose caption is the application
 * title.
 */
#include "ui/win32/message_box.h"

#include "ui/win32/application_title.h"
#include "ui/win32/controls.h"

namespace win32_ui {
namespace {

// Returns the ID of the button pressed, which only AskYesNo reads.
int box(HWND owner, const std::string& utf8, UINT style) {
    return ::MessageBoxW(owner, Wide(utf8).c_str(), ApplicationTitle().c_str(), style);
}

} // namespace

void ShowMessage(HWND owner, const std::string& utf8) {
    box(owner, utf8, MB_OK);
}

bool AskYesNo(HWND owner, const std::string& utf8) {
    return box(owner, utf8, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

void ShowError(HWND owner, const std::string& utf8) {
    box(owner, utf8, MB_OK | MB_ICONERROR);
}

} // namespace win32_ui
