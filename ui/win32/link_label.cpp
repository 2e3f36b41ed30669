/*
 * Subclasses a static control through SetWindowSubclass, with the LinkLabel itself as the subclass
 * data, so the object must stay at its address while the label lives. Button-down captures the
 * mouse and marks the press. Button-up hands over to released, which fires onClick only for a
 * press begun here and ended inside the label.
 */
#include "ui/win32/link_label.h"

#include <commctrl.h>
#include <windowsx.h>

#include <utility>

namespace win32_ui {
namespace {

// IDC_HAND in its wide form (the headers give the ANSI one in this build).
const wchar_t* const handCursor = MAKEINTRESOURCEW(32649);

} // namespace

LinkLabel::LinkLabel(HWND label, std::function<void()> onPointerMoved,
                     std::function<void()> onClick)
    : label_(label), onPointerMoved_(std::move(onPointerMoved)), onClick_(std::move(onClick)) {
    ::SetWindowSubclass(label_, &procedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

// label_ is null once WM_NCDESTROY has removed the subclass, so a label destroyed first is not
// touched again.
LinkLabel::~LinkLabel() {
    if (label_)
        ::RemoveWindowSubclass(label_, &procedure, 0);
}

// A click: pressed and released on this link.
void LinkLabel::released(LPARAM lParam) {
    const bool pressedHere = pressed_;
    pressed_ = false;
    if (::GetCapture() == label_)
        ::ReleaseCapture();
    RECT area;
    ::GetClientRect(label_, &area);
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // While the capture is held, the release point comes in the label's client coordinates even
    // outside it, so PtInRect rejects a drag off the link.
    if (pressedHere && ::PtInRect(&area, at) && onClick_)
        onClick_();
}

LRESULT CALLBACK LinkLabel::procedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<LinkLabel*>(data);
    switch (message) {
    case WM_MOUSEMOVE:
        if (self->onPointerMoved_)
            self->onPointerMoved_();
        return 0;
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorW(nullptr, handCursor));
        return TRUE;
    case WM_LBUTTONDOWN:
        self->pressed_ = true;
        ::SetCapture(label);
        return 0;
    case WM_LBUTTONUP:
        self->released(lParam);
        return 0;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(label, &procedure, 0);
        self->label_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(label, message, wParam, lParam);
}

} // namespace win32_ui
