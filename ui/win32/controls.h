#pragma once
// Thin helpers over the Windows API that every Win32 window of Kerbolo uses: pixels of the
// layout at 96 dpi scaled to the window's dpi, fonts by name and pixel height, texts from the
// table's UTF-8, and a control's window text.

#include <windows.h>

#include <string>

namespace win32_ui {

// A window's dots per inch and the layout's pixels at 96 dpi in them.
struct Dpi {
    int dpi = 96;
    int px(int at96) const { return MulDiv(at96, dpi, 96); }
    RECT rect(int x, int y, int width, int height) const;
};
// The dpi `window` is drawn at (the system's before Windows 10, or without a window).
Dpi DpiOf(HWND window);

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

} // namespace win32_ui
