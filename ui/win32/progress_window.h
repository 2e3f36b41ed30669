#pragma once
// The progress window of a long action: what is done, bytes of the total, the bar, speed and
// time left, and Cancel (the button, Escape or the close box); the lines are the window rules'.
// While the action puts its pieces in place, or removes what it wrote, it says so with a count
// and cannot be cancelled.

#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/progress_state.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ProgressWindow {
public:
    // Shown at once, centred over `owner`, titled `title`; `doing` is the first line
    // ("Splitting movie.avi"), cut in the middle to the window's width; `onCancel` runs once,
    // on the first request to cancel.
    ProgressWindow(HWND owner, const texts::TextColumn& texts, const std::wstring& title,
                   const std::wstring& doing, HFONT font, std::function<void()> onCancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // What the action reported last, `elapsedMs` into it.
    void Show(const window_rules::ActionProgress& progress, std::int64_t elapsedMs);

    HWND Handle() const { return window_; }
    // The lines as shown: doing, amount, rate.
    std::wstring Line(int index) const;
    HWND CancelButton() const { return cancel_; }
    int BarPosition() const;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void askToCancel();
    void showView(const window_rules::ProgressState::View& view);
    void setLine(int index, const std::wstring& text);

    window_rules::ProgressState state_;
    std::function<void()> onCancel_;
    HWND window_ = nullptr;
    HWND lines_[3] = {};
    HWND bar_ = nullptr;
    HWND cancel_ = nullptr;
    win32_ui::Font font_;
    std::unique_ptr<win32_ui::FilterRegistration> keys_; // Escape and Enter press Cancel
};
