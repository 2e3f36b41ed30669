#pragma once
// The program's message loop and the keyboard filters that look at a message before it is
// dispatched (a window's accelerators and dialog keys: Tab, Enter, Escape). Every loop of the
// window's thread that is Kerbolo's own (the program's, an action's wait) goes through Process.

#include <windows.h>

#include <functional>

namespace win32_ui {

using KeyboardFilter = std::function<bool(MSG& message)>; // true: taken, not dispatched

// Registered for the life of the returned object.
class FilterRegistration {
public:
    explicit FilterRegistration(KeyboardFilter filter);
    ~FilterRegistration();
    FilterRegistration(const FilterRegistration&) = delete;
    FilterRegistration& operator=(const FilterRegistration&) = delete;

private:
    KeyboardFilter filter_;
};

// The filters first (the one registered last first), then translated and dispatched.
void Process(MSG& message);

// Until WM_QUIT; its code.
int RunMessageLoop();

} // namespace win32_ui
