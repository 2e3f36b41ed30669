/*
 * Keeps the registered filters in one function-local list of pointers. Each FilterRegistration
 * adds the address of its own filter_ and erases it on destruction, so the object must not move
 * while registered.
 */
#include "ui/win32/message_loop.h"

#include <algorithm>
#include <vector>

namespace win32_ui {
namespace {

std::vector<const KeyboardFilter*>& filters() {
    static std::vector<const KeyboardFilter*> registered;
    return registered;
}

} // namespace

FilterRegistration::FilterRegistration(KeyboardFilter filter) : filter_(std::move(filter)) {
    filters().push_back(&filter_);
}

FilterRegistration::~FilterRegistration() {
    std::erase(filters(), &filter_);
}

void Process(MSG& message) {
    // A copy: a filter may open a window that registers one of its own.
    const std::vector<const KeyboardFilter*> now = filters();
    for (auto filter = now.rbegin(); filter != now.rend(); ++filter)
        if ((**filter)(message))
            return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int RunMessageLoop() {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error, and both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        Process(message);
    return static_cast<int>(message.wParam);
}

} // namespace win32_ui
