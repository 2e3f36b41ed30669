#pragma once
// A speed button: a flat button with a glyph, raised under the pointer and lowered while
// pressed, with a hint ("short|long") for the status bar. A click with the pointer leaves the
// keyboard where it was; Space presses it when it has the focus. Its clicks reach its parent as
// BN_CLICKED, which hands them to Click.

#include "ui/win32/controls.h"

#include <windows.h>

#include <functional>
#include <string>

namespace win32_ui {

class SpeedButton {
public:
    // A visible child of `parent` with the control id `id`, in the keyboard's order after the
    // controls made before it. Its glyphs are bitmap resources of two halves side by side
    // (normal | disabled): `glyph` drawn at 16 pixels, `largeGlyph` at 32.
    SpeedButton(HWND parent, int id, int glyph, int largeGlyph);
    ~SpeedButton();
    SpeedButton(const SpeedButton&) = delete;
    SpeedButton& operator=(const SpeedButton&) = delete;

    HWND Handle() const { return window_; }

    // The hint as the text table gives it; screen readers name the button by its long part.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    // The text after the first "|", or the whole hint when it has none.
    std::wstring LongHint() const;

    // True while the pointer is over it.
    bool Hovered() const { return hovered_; }
    // The glyph bitmap it is drawn from at `dpi`.
    HBITMAP GlyphAt(const Dpi& dpi) const;
    // WM_DRAWITEM, as its parent receives it, at the parent's `dpi`.
    void Draw(const DRAWITEMSTRUCT& item, const Dpi& dpi) const;

    // Runs OnClick.
    void Click() const;
    std::function<void()> OnClick;
    // The pointer moved over the button, or left it.
    std::function<void()> OnPointerMoved;
    std::function<void()> OnPointerLeft;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
    void pointerMoved(bool inside);
    void pointerLeft();
    void release();

    HWND window_ = nullptr;
    HBITMAP bitmap_ = nullptr;      // drawn at 16 pixels
    HBITMAP largeBitmap_ = nullptr; // at 32
    std::string hint_;
    bool hovered_ = false;
};

} // namespace win32_ui
