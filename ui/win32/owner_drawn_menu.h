#pragma once
// A menu whose items draw themselves: an image from the window's image list beside each caption
// (drawn at 32 pixels from 120 dpi up), the shortcut's name on the right, and the caption's
// mnemonic ("&Exit") underlined while the keyboard works the menu and chosen by its letter, as
// the system's own items do.

#include "ui/win32/controls.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

namespace win32_ui {

class OwnerDrawnMenu {
public:
    struct Item {
        int command;
        std::wstring caption;
        int image;         // in the image list; -1: none
        std::wstring keys; // the shortcut's name
    };
    explicit OwnerDrawnMenu(std::vector<Item> items) : items_(std::move(items)) {}

    // The images the items show, owned by the window: `small` of 16 pixels, `large` the same
    // images at 32 pixels side by side.
    void SetImages(HIMAGELIST small, HBITMAP large);
    // The system's menu font at `dpi`, and the items' sizes in it.
    void SetDpi(const Dpi& dpi);

    // Appends the item of `command` to `popup`.
    void Append(HMENU popup, int command) const;
    void SetCaption(int command, const std::wstring& caption);
    // The caption as the menu draws it ("&Exit"); empty for a command it has no item of.
    std::wstring Caption(int command) const;
    // The menu measures an item once: each is made anew in `bar`, so that a new caption or font
    // is measured again.
    void Remeasure(HMENU bar, HWND window) const;

    // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR of `window`, whose menu it is. An item not its
    // own is left as it is: nothing may throw through the system's frames.
    void Measure(MEASUREITEMSTRUCT& item, HWND window) const;
    void Draw(const DRAWITEMSTRUCT& item) const;
    LRESULT MenuChar(wchar_t letter, HMENU popup) const;

private:
    const Item* itemOf(ULONG_PTR data) const;
    void drawImage(HDC dc, const RECT& area, int image) const;

    std::vector<Item> items_;
    HIMAGELIST images_ = nullptr;
    HBITMAP largeImages_ = nullptr;
    Dpi dpi_;
    Font font_;
};

} // namespace win32_ui
