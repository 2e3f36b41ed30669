/*
 * Implements the shared Win32 helpers: scaling by MulDiv, fonts, conversion between UTF-8 and
 * UTF-16, window classes and window placement. Functions that newer systems add (GetDpiForWindow,
 * SystemParametersInfoForDpi, AdjustWindowRectExForDpi) are each looked up once, in a
 * function-local static. Each has a fallback to the older call at the system's dpi for when the
 * lookup or the call fails. Apart from those lookups, no helper keeps state.
 */
#include "ui/win32/controls.h"

#include "platform/win32/wide_text.h"

#include <algorithm>

namespace win32_ui {
namespace {

// GetDpiForWindow and SystemParametersInfoForDpi exist from Windows 10 on: looked up, so the
// program still starts on older systems.
template <typename Function> Function fromUser32(const char* name) {
    return SystemFunction<Function>(L"user32.dll", name);
}

// On the fallback path only the menu and status fonts, the two this file reads, are rescaled from
// the screen's dpi to `dpi`: a height of -12 at 96 becomes -18 at 144.
NONCLIENTMETRICSW nonClientMetrics(const Dpi& dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = fromUser32<ForDpi>("SystemParametersInfoForDpi");
    if (!forDpi ||
        !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi.dpi))) {
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        // The system's metrics are at the system's dpi.
        HDC screen = ::GetDC(nullptr);
        const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        for (LOGFONTW* font : {&metrics.lfMenuFont, &metrics.lfStatusFont})
            font->lfHeight = MulDiv(font->lfHeight, dpi.dpi, systemDpi);
    }
    return metrics;
}

} // namespace

// Scales the edges, not the size: right is px(x + width), so places that touch at 96 dpi still
// touch after rounding. At 120 dpi, places 0..1 and 1..2 become 0..1 and 1..3.
RECT Dpi::rect(int x, int y, int width, int height) const {
    return RECT{px(x), px(y), px(x + width), px(y + height)};
}

// GetDpiForWindow returns 0 for a window it cannot use, and that also falls through to the
// screen's dpi; 96 is used only when the screen's value reads as zero or less.
Dpi DpiOf(HWND window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    static const auto forWindow = fromUser32<ForWindow>("GetDpiForWindow");
    if (window && forWindow)
        if (const UINT dpi = forWindow(window))
            return Dpi{static_cast<int>(dpi)};
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return Dpi{dpi > 0 ? dpi : 96};
}

int ImagePixelsAt(const Dpi& dpi) {
    return dpi.dpi >= 120 ? 32 : 16;
}

std::wstring Wide(const std::string& utf8) {
    return platform::win32::WideFromUtf8(utf8);
}

// For what is shown or said: a lone surrogate becomes U+FFFD here (a name refuses it first).
std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // The first call measures the UTF-8 length and the second fills the string; a measure of 0,
    // which a failed conversion returns, leaves the result empty.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Example: a look of 12 pixels at 144 dpi gives lfHeight -18; lstrcpynW cuts the face name to
// LF_FACESIZE - 1 characters and always ends it with a null.
HFONT MakeFont(const FontLook& look, const Dpi& dpi) {
    LOGFONTW font{};
    font.lfHeight = -dpi.px(look.pixelHeight); // negative: the character height
    font.lfWeight = look.bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = look.underline;
    font.lfCharSet = look.charset;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, look.face, LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}

HFONT MenuFont(const Dpi& dpi) {
    const NONCLIENTMETRICSW metrics = nonClientMetrics(dpi);
    return ::CreateFontIndirectW(&metrics.lfMenuFont);
}

HFONT StatusFont(const Dpi& dpi) {
    const NONCLIENTMETRICSW metrics = nonClientMetrics(dpi);
    return ::CreateFontIndirectW(&metrics.lfStatusFont);
}

void Font::reset(HFONT font) {
    if (font_)
        ::DeleteObject(font_);
    font_ = font;
}

// GetModuleFileNameW returns the buffer's size when it had to cut the path, so the buffer doubles
// until the length comes back smaller: a 300-character path fails at 260, fits at 520 and is
// resized to 300.
std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring WindowText(HWND window) {
    // One more than the length, for the terminating null that GetWindowTextW writes; the string is
    // then cut to the characters actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SetFont(HWND window, HFONT font) {
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = ::GetDC(window);
    // The font is selected into the window's DC only for the measure, and the object it replaced
    // goes back before the DC is released.
    HGDIOBJ before = ::SelectObject(dc, font);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, before);
    ::ReleaseDC(window, dc);
    return extent;
}

void RegisterWindowClass(const WindowClass& windowClass) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW registered{};
    registered.cbSize = sizeof registered;
    if (::GetClassInfoExW(instance, windowClass.name, &registered))
        return;
    registered.style = windowClass.style;
    registered.lpfnWndProc = windowClass.procedure;
    registered.hInstance = instance;
    // IDC_ARROW in its wide form, whichever form the headers give.
    registered.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    registered.hbrBackground = windowClass.background;
    registered.hIcon = windowClass.icon;
    registered.hIconSm = windowClass.smallIcon;
    registered.lpszClassName = windowClass.name;
    ::RegisterClassExW(&registered);
}

SIZE FrameSize(HWND window, int width, int height, bool hasMenu, const Dpi& dpi) {
    RECT frame{0, 0, width, height};
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = fromUser32<ForDpi>("AdjustWindowRectExForDpi");
    // Without the per-dpi call, or when it fails, the frame is measured at the system's dpi.
    if (!forDpi || !forDpi(&frame, style, hasMenu, exStyle, static_cast<UINT>(dpi.dpi)))
        ::AdjustWindowRectEx(&frame, style, hasMenu, exStyle);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void CentreOver(HWND window, HWND owner) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTONEAREST),
                      &monitor);
    const RECT& work = monitor.rcWork;
    RECT over = work;
    if (owner)
        ::GetWindowRect(owner, &over);
    // Halves rounded down, also where the window is larger than what it is centred over.
    auto middle = [](LONG from, LONG to, int size) {
        const int twice = static_cast<int>(from + to) - size;
        return twice >= 0 ? twice / 2 : -((1 - twice) / 2);
    };
    int x = middle(over.left, over.right, width);
    int y = middle(over.top, over.bottom, height);
    // Then the window is kept on the work area: the right edge is pulled in first, and where the
    // window is wider than the work area, the left edge wins.
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace win32_ui
