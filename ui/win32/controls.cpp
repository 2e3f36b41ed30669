#include "ui/win32/controls.h"

#include "platform/win32/wide_text.h"

#include <algorithm>

namespace win32_ui {
namespace {

// GetDpiForWindow and SystemParametersInfoForDpi exist from Windows 10 on: looked up, so the
// program still starts on older systems.
template <typename Function> Function fromUser32(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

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

RECT Dpi::rect(int x, int y, int width, int height) const {
    return RECT{px(x), px(y), px(x + width), px(y + height)};
}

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

std::wstring Wide(const std::string& utf8) {
    return platform::win32::WideFromUtf8(utf8);
}

// For what is shown or said: a lone surrogate becomes U+FFFD here (a name refuses it first).
std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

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
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SetFont(HWND window, HFONT font) {
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

} // namespace win32_ui
