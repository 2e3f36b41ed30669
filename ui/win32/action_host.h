#pragma once
// The action runner's host on the window's thread: a wake-up posted from the worker, and a
// nested message loop that keeps the windows painting while the window an action runs for takes
// no input (its close box and its frame excepted: closing cancels the action).

#include "ui/action_runner.h"

#include <windows.h>

class Win32ActionHost : public window_rules::ActionHost {
public:
    Win32ActionHost();
    // The window whose input waits while an action runs (its children included).
    void SetBlockedWindow(HWND window) { blocked_ = window; }

    void Wake() override;
    bool RunUntil(const std::function<bool()>& done, int tickMs,
                  const std::function<void()>& tick) override;

private:
    // Whether `message` is input to the blocked window, which an action's wait drops.
    bool IsBlockedInput(const MSG& message) const;

    DWORD thread_;
    HWND blocked_ = nullptr;
};
