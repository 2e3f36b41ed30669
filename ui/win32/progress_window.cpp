/*
 * Builds a progress window of three text lines, a progress bar and a Cancel button, laid out at 96
 * dpi and scaled to the owner's dpi. Reports go through Show to state_, which returns a view only
 * when there is something to show; showView then updates the lines, the bar and the button. While
 * the window lives, a keyboard filter gives it Tab, Enter and Escape. A cancel request from the
 * button, the keys or the close box goes to state_ before onCancel_.
 */
#include "ui/win32/progress_window.h"

#include "ui/progress_text.h"

#include <commctrl.h>

namespace {

const wchar_t* const ClassName = L"KerboloProgress";
constexpr int ProgressSteps = 1000; // the rules' permille
// The layout at 96 dpi: the client area, the three lines, the bar and the button.
constexpr int ClientWidth = 360, ClientHeight = 124, Margin = 12, LineHeight = 16;
constexpr int ButtonWidth = 80, ButtonHeight = 24;

} // namespace

ProgressWindow::ProgressWindow(HWND owner, const texts::TextColumn& texts,
                               const std::wstring& title, const std::wstring& doing, HFONT font,
                               std::function<void()> onCancel)
    : state_(texts, win32_ui::Utf8(doing)), onCancel_(std::move(onCancel)) {
    // The procedure is set per window, once it knows its object.
    win32_ui::RegisterWindowClass(
        {ClassName, ::DefWindowProcW, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
    // A font of its own: the owner makes its fonts anew when its dpi changes.
    LOGFONTW look{};
    // When `font` is null or cannot be read, font_ stays empty and the controls are given a null
    // font.
    if (font && ::GetObjectW(font, sizeof look, &look))
        font_.reset(::CreateFontIndirectW(&look));
    font = font_.get();
    const win32_ui::Dpi dpi = win32_ui::DpiOf(owner);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, dpi.px(ClientWidth), dpi.px(ClientHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    window_ =
        ::CreateWindowExW(exStyle, ClassName, title.c_str(), style, 0, 0, frame.right - frame.left,
                          frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    // The class's procedure is DefWindowProcW, so messages during creation and centring go there.
    // The object is stored in the window's user data before windowProc replaces that procedure, so
    // windowProc finds its object from its first message.
    win32_ui::CentreOver(window_, owner);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProc));
    const int lineWidth = ClientWidth - 2 * Margin;
    for (int index = 0; index < 3; ++index) {
        // The first two lines sit at 12 and 28; the third drops 14 more, to 58, below the bar,
        // which takes 46..58 at 96 dpi.
        const int top = Margin + index * LineHeight + (index == 2 ? 14 : 0);
        // The first line gives way in its middle, so both ends of a long name stay.
        const DWORD ellipsis = index == 0 ? SS_PATHELLIPSIS : SS_ENDELLIPSIS;
        lines_[index] = ::CreateWindowExW(0, L"STATIC", L"",
                                          WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | ellipsis,
                                          dpi.px(Margin), dpi.px(top), dpi.px(lineWidth),
                                          dpi.px(LineHeight), window_, nullptr, instance, nullptr);
        win32_ui::SetFont(lines_[index], font);
    }
    bar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, dpi.px(Margin),
                             dpi.px(Margin + 2 * LineHeight + 2), dpi.px(lineWidth), dpi.px(12),
                             window_, nullptr, instance, nullptr);
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, ProgressSteps);
    // Placed at the bottom right, at x 268 and y 88 at 96 dpi; its ID is IDCANCEL, so a click
    // reaches windowProc as a cancel.
    cancel_ = ::CreateWindowExW(0, L"BUTTON", win32_ui::Wide(texts.ProgressCancel).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                dpi.px(ClientWidth - Margin - ButtonWidth),
                                dpi.px(ClientHeight - Margin - ButtonHeight), dpi.px(ButtonWidth),
                                dpi.px(ButtonHeight), window_, reinterpret_cast<HMENU>(IDCANCEL),
                                instance, nullptr);
    win32_ui::SetFont(cancel_, font);
    // The filter captures this. Only messages of this window or its children go to
    // IsDialogMessageW, which turns Enter and Escape into WM_COMMAND for windowProc.
    keys_ = std::make_unique<win32_ui::FilterRegistration>([this](MSG& message) {
        return (message.hwnd == window_ || ::IsChild(window_, message.hwnd)) &&
               ::IsDialogMessageW(window_, &message);
    });
    setLine(0, doing);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetFocus(cancel_);
}

ProgressWindow::~ProgressWindow() {
    // The filter goes first, so no message reaches it after the window is destroyed.
    keys_.reset();
    // The owner takes the activation back before this window goes, so it does not fall to
    // another program.
    if (HWND owner = ::GetWindow(window_, GW_OWNER); owner && ::GetActiveWindow() == window_)
        ::SetActiveWindow(owner);
    ::DestroyWindow(window_);
}

LRESULT CALLBACK ProgressWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* self = reinterpret_cast<ProgressWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            self->askToCancel();
            return 0;
        }
        break;
    case WM_CLOSE: // the close box cancels; the window stays until the action has ended
        self->askToCancel();
        return 0;
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void ProgressWindow::Show(const window_rules::ActionProgress& progress, std::int64_t elapsedMs) {
    if (const auto view = state_.Report(progress, elapsedMs))
        showView(*view);
}

void ProgressWindow::showView(const window_rules::ProgressState::View& view) {
    // The button is only ever disabled here; a later view with cancelEnabled does not enable it
    // again.
    if (!view.cancelEnabled)
        ::EnableWindow(cancel_, FALSE);
    setLine(1, win32_ui::Wide(view.amount));
    setLine(2, win32_ui::Wide(view.rate));
    // The bar's range is 0..1000, so the permille is its position as it is (375 fills 37.5 %); it
    // is sent only when it has changed.
    if (view.permille && *view.permille != BarPosition())
        ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(*view.permille), 0);
}

std::wstring ProgressWindow::Line(int index) const {
    return win32_ui::WindowText(lines_[index]);
}

int ProgressWindow::BarPosition() const {
    return static_cast<int>(::SendMessageW(bar_, PBM_GETPOS, 0, 0));
}

void ProgressWindow::setLine(int index, const std::wstring& text) {
    // The text is set only when it differs, so an unchanged line is not redrawn on each report.
    if (Line(index) != text)
        ::SetWindowTextW(lines_[index], text.c_str());
}

void ProgressWindow::askToCancel() {
    // state_ decides whether the request counts; without a view nothing changes and onCancel_ is
    // not called.
    const auto view = state_.AskToCancel();
    if (!view)
        return;
    showView(*view);
    if (onCancel_)
        onCancel_();
}
