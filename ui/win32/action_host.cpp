#include "ui/win32/action_host.h"

#include "ui/win32/message_loop.h"

#include <shellapi.h>

namespace {

bool isClientInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE) ||
           message == WM_DROPFILES || message == WM_CONTEXTMENU;
}

bool isNonClientClick(UINT message) {
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

Win32ActionHost::Win32ActionHost() : thread_(::GetCurrentThreadId()) {}

void Win32ActionHost::Wake() {
    // To the thread, not a window: it needs none, and a wake-up lost in a loop that is not ours
    // (a window being dragged) only waits for the next tick.
    ::PostThreadMessageW(thread_, WM_NULL, 0, 0);
}

bool Win32ActionHost::IsBlockedInput(const MSG& message) const {
    if (!blocked_ || !message.hwnd ||
        (message.hwnd != blocked_ && !::IsChild(blocked_, message.hwnd)))
        return false;
    // Alt+F4 closes, as the close box does.
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4)
        return false;
    if (isClientInput(message.message))
        return true;
    // The menu bar and the system menu wait; the close box, the caption and the frame do not.
    if (isNonClientClick(message.message))
        return message.wParam == HTMENU || message.wParam == HTSYSMENU;
    return false;
}

bool Win32ActionHost::RunUntil(const std::function<bool()>& done, int tickMs,
                               const std::function<void()>& tick) {
    ULONGLONG nextTick = ::GetTickCount64() + static_cast<ULONGLONG>(tickMs);
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= nextTick) {
            tick();
            nextTick = now + static_cast<ULONGLONG>(tickMs);
            continue;
        }
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(nextTick - now), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
        MSG message;
        while (!done() && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // For the loop outside, which ends the program once the action has.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            if (!IsBlockedInput(message))
                win32_ui::Process(message);
            else if (message.message == WM_DROPFILES) // its memory is the receiver's to free
                ::DragFinish(reinterpret_cast<HDROP>(message.wParam));
        }
    }
    return true;
}
