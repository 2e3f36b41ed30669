/*
 * Each item carries its index in items_ as its item data, set by Append and Remeasure and read
 * back through itemOf, which returns null for any index out of range. Measure and Draw use the
 * font and dpi that SetDpi stores, so SetDpi must come before the menu is first measured. After a
 * caption or dpi change, Remeasure makes the system ask for the sizes again. MenuChar maps a typed
 * letter to the item whose caption has that letter after '&'.
 */
#include "ui/win32/owner_drawn_menu.h"

#include <algorithm>

namespace win32_ui {

void OwnerDrawnMenu::SetImages(HIMAGELIST small, HBITMAP large) {
    images_ = small;
    largeImages_ = large;
}

void OwnerDrawnMenu::SetDpi(const Dpi& dpi) {
    dpi_ = dpi;
    font_.reset(MenuFont(dpi));
}

// The item data is the item's place in items_.
void OwnerDrawnMenu::Append(HMENU popup, int command) const {
    // Every item with this command is appended, each with its own index.
    for (std::size_t index = 0; index < items_.size(); ++index)
        if (items_[index].command == command)
            ::AppendMenuW(popup, MF_OWNERDRAW, static_cast<UINT_PTR>(command),
                          reinterpret_cast<LPCWSTR>(index));
}

void OwnerDrawnMenu::SetCaption(int command, const std::wstring& caption) {
    for (Item& item : items_)
        if (item.command == command)
            item.caption = caption;
}

std::wstring OwnerDrawnMenu::Caption(int command) const {
    for (const Item& item : items_)
        if (item.command == command)
            return item.caption;
    return {};
}

void OwnerDrawnMenu::Remeasure(HMENU bar, HWND window) const {
    for (std::size_t index = 0; index < items_.size(); ++index)
        ::ModifyMenuW(bar, static_cast<UINT>(items_[index].command), MF_BYCOMMAND | MF_OWNERDRAW,
                      static_cast<UINT_PTR>(items_[index].command),
                      reinterpret_cast<LPCWSTR>(index));
    ::DrawMenuBar(window);
}

const OwnerDrawnMenu::Item* OwnerDrawnMenu::itemOf(ULONG_PTR data) const {
    return data < items_.size() ? &items_[data] : nullptr;
}

void OwnerDrawnMenu::Measure(MEASUREITEMSTRUCT& item, HWND window) const {
    const Item* menuItem = itemOf(item.itemData);
    if (!menuItem)
        return;
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font_.get());
    RECT text{}, keys{};
    ::DrawTextW(dc, menuItem->caption.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    if (!menuItem->keys.empty())
        ::DrawTextW(dc, menuItem->keys.c_str(), -1, &keys, DT_SINGLELINE | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    // Width: 26 pixels at 96 dpi for the image column, then the caption, and for a shortcut 20
    // more plus the shortcut's width; a caption 40 wide with keys 30 wide gives 116 at 96 dpi.
    item.itemWidth = static_cast<UINT>(dpi_.px(26) + text.right +
                                       (menuItem->keys.empty() ? 0 : dpi_.px(20) + keys.right));
    // Height is the caption's plus 6, never under 20; a 15-pixel caption at 96 dpi gives 21.
    item.itemHeight = static_cast<UINT>(std::max<int>(dpi_.px(20), text.bottom + dpi_.px(6)));
}

void OwnerDrawnMenu::drawImage(HDC dc, const RECT& area, int image) const {
    // The large bitmap holds the images side by side at 32 pixels, so image n starts at x = 32 n;
    // it is scaled down to px(16) with its alpha kept.
    if (ImagePixelsAt(dpi_) == 32 && largeImages_) {
        // From 120 dpi up, the drawing at 32 pixels, shown at 16 pixels of 96 dpi.
        const int size = dpi_.px(16);
        HDC source = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(source, largeImages_);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::SetStretchBltMode(dc, HALFTONE);
        ::AlphaBlend(dc, area.left + dpi_.px(3), area.top + (area.bottom - area.top - size) / 2,
                     size, size, source, image * 32, 0, 32, 32, blend);
        ::SelectObject(source, old);
        ::DeleteDC(source);
    } else {
        // Below 120 dpi, or without a large bitmap, the 16-pixel image list draws at its own size,
        // centred in the item's height.
        ImageList_Draw(images_, image, dc, area.left + dpi_.px(3),
                       area.top + (area.bottom - area.top - 16) / 2, ILD_TRANSPARENT);
    }
}

void OwnerDrawnMenu::Draw(const DRAWITEMSTRUCT& item) const {
    const Item* menuItem = itemOf(item.itemData);
    if (!menuItem)
        return;
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool grayed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    RECT area = item.rcItem;
    ::FillRect(dc, &area, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    if (menuItem->image >= 0)
        drawImage(dc, area, menuItem->image);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(grayed     ? COLOR_GRAYTEXT
                                     : selected ? COLOR_HIGHLIGHTTEXT
                                                : COLOR_MENUTEXT));
    HGDIOBJ old = ::SelectObject(dc, font_.get());
    // The caption starts past the image column at px(24) and the keys end px(8) before the right
    // edge; both are drawn in the same rectangle.
    RECT text = area;
    text.left += dpi_.px(24);
    text.right -= dpi_.px(8);
    // The mnemonics underlined only while the keyboard works the menu, as the system's own.
    const UINT prefix = (item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
    ::DrawTextW(dc, menuItem->caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | prefix);
    if (!menuItem->keys.empty())
        ::DrawTextW(dc, menuItem->keys.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    ::SelectObject(dc, old);
}

// An owner-drawn item has no mnemonic of the system's: the letter after "&" chooses it here.
LRESULT OwnerDrawnMenu::MenuChar(wchar_t letter, HMENU popup) const {
    auto upper = [](wchar_t character) {
        return ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(character)));
    };
    const int count = ::GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        if (!::GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &info) ||
            !(info.fType & MFT_OWNERDRAW) || !itemOf(info.dwItemData))
            continue;
        const std::wstring& caption = itemOf(info.dwItemData)->caption;
        const std::size_t amp = caption.find(L'&');
        // Only the first '&' of a caption counts, and both letters are compared in upper case;
        // MNC_EXECUTE with the item's position makes the menu choose it.
        if (amp != std::wstring::npos && amp + 1 < caption.size() &&
            upper(caption[amp + 1]) == upper(letter))
            return MAKELRESULT(position, MNC_EXECUTE);
    }
    // MNC_IGNORE makes the system discard the letter and beep, keeping the menu open.
    return MAKELRESULT(0, MNC_IGNORE);
}

} // namespace win32_ui
