#pragma once
// Thin helpers over the Windows API that every Win32 window of Kerbolo uses: pixels of the
// layout at 96 dpi scaled to the window's dpi, fonts by name and pixel height, texts from the
// table's UTF-8, a control's window text and its measure, window classes, a frame around a client
// area, a window centred over its owner, and the system's functions that newer systems add.

#include <windows.h>

#include <string>

namespace win32_ui {

// A place of a layout at 96 dpi, relative to the parent: position and size.
struct Place {
    int x, y, width, height;
};

// A window's dots per inch and the layout's pixels at 96 dpi in them.
struct Dpi {
    int dpi = 96;
    int px(int at96) const { return MulDiv(at96, dpi, 96); }
    RECT rect(int x, int y, int width, int height) const;
    RECT rect(const Place& place) const {
        return rect(place.x, place.y, place.width, place.height);
    }
};
// The dpi `window` is drawn at (the system's before Windows 10, or without a window).
Dpi DpiOf(HWND window);
// The pixels of the drawing an image is taken from at `dpi`: 16, or 32 from 120 dpi up.
int ImagePixelsAt(const Dpi& dpi);

// A function of a system library that older systems lack (GetDpiForWindow, ...): null there.
template <typename Function> Function SystemFunction(const wchar_t* library, const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(library), name)));
}

// UTF-8 (the text table's) as the system's UTF-16, and back.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A font of `pixelHeight` character height (not cell height) at 96 dpi, scaled to `dpi`.
struct FontLook {
    const wchar_t* face;
    int pixelHeight;
    BYTE charset = DEFAULT_CHARSET;
    bool bold = false;
    bool underline = false;
};
HFONT MakeFont(const FontLook& look, const Dpi& dpi);
// The system's menu and status-bar fonts (the non-client metrics), at `dpi`.
HFONT MenuFont(const Dpi& dpi);
HFONT StatusFont(const Dpi& dpi);

// A font handle deleted with its owner.
class Font {
public:
    Font() = default;
    explicit Font(HFONT font) : font_(font) {}
    ~Font() { reset(); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    void reset(HFONT font = nullptr);
    HFONT get() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// This program's own file, its whole path.
std::wstring ProgramPath();

std::wstring WindowText(HWND window);
void SetFont(HWND window, HFONT font);
// The width and height of `text` on one line in `font`, as `window` draws it.
SIZE TextExtent(HWND window, HFONT font, const std::wstring& text);

// A window class of this program. Registered once: a second call for the same name keeps the
// first.
struct WindowClass {
    const wchar_t* name;
    WNDPROC procedure = ::DefWindowProcW;
    UINT style = 0;
    HBRUSH background = nullptr; // none: the window paints all of itself
    HICON icon = nullptr, smallIcon = nullptr;
};
void RegisterWindowClass(const WindowClass& windowClass);

// The outer size of `window` (its styles as they are) around a client area of `width` x
// `height` device pixels at `dpi`, the menu bar's one line included where `hasMenu`.
SIZE FrameSize(HWND window, int width, int height, bool hasMenu, const Dpi& dpi);

// Moves `window` to the middle of `owner` (none: of the screen's work area), kept whole on the
// work area of the owner's screen even when the owner is partly off it.
void CentreOver(HWND window, HWND owner);

} // namespace win32_ui
