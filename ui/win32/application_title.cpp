/*
 * Builds the title once from this program's path; later calls return the same string.
 */
#include "ui/win32/application_title.h"

#include "ui/win32/controls.h"
#include "ui/window_title.h"

namespace win32_ui {

const std::wstring& ApplicationTitle() {
    static const std::wstring title = Wide(window_rules::TitleFromExecutable(Utf8(ProgramPath())));
    return title;
}

} // namespace win32_ui
