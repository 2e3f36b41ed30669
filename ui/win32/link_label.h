#pragma once
// A label that works as a link: the hand pointer over it, a report of each move of the pointer
// over it, and a click when the button is pressed and released on it. How it looks (its colour,
// its underlined font) is its window's.

#include <windows.h>

#include <functional>

namespace win32_ui {

class LinkLabel {
public:
    // Takes over `label`, a static control that takes its own mouse moves (SS_NOTIFY).
    LinkLabel(HWND label, std::function<void()> onPointerMoved, std::function<void()> onClick);
    ~LinkLabel();
    LinkLabel(const LinkLabel&) = delete;
    LinkLabel& operator=(const LinkLabel&) = delete;

    HWND Handle() const { return label_; }

private:
    static LRESULT CALLBACK procedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
    void released(LPARAM at);

    HWND label_;
    std::function<void()> onPointerMoved_;
    std::function<void()> onClick_;
    bool pressed_ = false;
};

} // namespace win32_ui
