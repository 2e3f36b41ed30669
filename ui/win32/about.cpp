#include "ui/win32/about.h"

#include "ui/win32/shell.h"

#include "resource_ids.h"
#include "ui/maker.h"
#include "ui_places.h"

#include <vector>

namespace {

using win32_ui::Wide;
namespace places = ui_places::AboutBox;

constexpr wchar_t panelClass[] = L"KerboloAboutPanel";
constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF navy = RGB(0, 0, 128);
// Label styles: drawn on one line as stored; they take their own mouse moves (SS_NOTIFY), so
// only the box's free area reaches the box's own handler.
constexpr DWORD labelStyle = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY;
constexpr DWORD boxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;

// An empty dialog template: the controls are made by the box itself, at pixel positions.
std::vector<WORD> emptyTemplate() {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = boxStyle;
    words.push_back(0); // no menu
    words.push_back(0); // the dialog class
    for (const wchar_t* c = L"About"; *c; ++c)
        words.push_back(static_cast<WORD>(*c));
    words.push_back(0);
    return words;
}

void fill(HDC dc, int left, int top, int right, int bottom, int sysColour) {
    const RECT area{left, top, right, bottom};
    ::FillRect(dc, &area, ::GetSysColorBrush(sysColour));
}

// One line of bevel on each side: the top and left in `topLeft`, the bottom and right in
// `bottomRight`, as the platform's panels draw theirs.
void bevel(HDC dc, const RECT& r, int topLeft, int bottomRight) {
    fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

HICON programIcon(int size) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                           MAKEINTRESOURCEW(KERBOLO_IDI_PROGRAM), IMAGE_ICON, size,
                                           size, LR_DEFAULTCOLOR));
}

} // namespace

int TAboutBox::ShowModal(HWND owner) {
    TAboutBox box(owner);
    return box.runModal();
}

TAboutBox::TAboutBox(HWND owner) : owner_(owner) {}

TAboutBox::~TAboutBox() {
    if (box_)
        ::DestroyWindow(box_);
    for (HICON icon : {bigIcon_, smallIcon_, image1Icon_})
        if (icon)
            ::DestroyIcon(icon);
}

int TAboutBox::runModal() {
    win32_ui::RegisterWindowClass({panelClass, panelProc});
    const std::vector<WORD> dialog = emptyTemplate();
    if (!::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                      reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner_,
                                      dialogProc, reinterpret_cast<LPARAM>(this)))
        return -1;
    const bool ownerWasEnabled = owner_ && !::EnableWindow(owner_, FALSE);
    ::ShowWindow(box_, SW_SHOW);
    ::SetFocus(OKButton);

    MSG message;
    // The box goes with its owner too (a window destroyed while the box is up).
    while (!ended_ && ::IsWindow(box_)) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) { // the program is ending: the caller's loop gets the quit too
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Key preview: the box sees every key press before the control it is meant for.
        if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
            isMine(message.hwnd)) {
            const bool alt = (HIWORD(message.lParam) & KF_ALTDOWN) || ::GetKeyState(VK_MENU) < 0;
            FormKeyDown(message.wParam, alt);
        }
        if (!::IsDialogMessageW(box_, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // The owner enabled before the box goes, so that the activation returns to it.
    if (ownerWasEnabled && ::IsWindow(owner_))
        ::EnableWindow(owner_, TRUE);
    if (::IsWindow(box_))
        ::DestroyWindow(box_);
    box_ = nullptr;
    return result_;
}

bool TAboutBox::isMine(HWND window) const {
    return window && (window == box_ || ::IsChild(box_, window));
}

HWND TAboutBox::addControl(HWND parent, const wchar_t* windowClass, const std::wstring& text,
                           DWORD style, int id, const win32_ui::Place& place, const void* look) {
    return ::CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                             dpi_.px(place.x), dpi_.px(place.y), dpi_.px(place.width),
                             dpi_.px(place.height), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             ::GetModuleHandleW(nullptr), const_cast<void*>(look));
}

HWND TAboutBox::addLabel(int id, const std::wstring& text, const win32_ui::Place& place,
                         HFONT font) {
    HWND label = addControl(box_, L"STATIC", text, WS_VISIBLE | labelStyle, id, place);
    win32_ui::SetFont(label, font);
    // Never narrower than its text, as the platform's labels size themselves to it: a longer
    // address than the stored one is shown whole.
    const int needed = win32_ui::TextExtent(label, font, text).cx;
    if (needed > dpi_.px(place.width))
        ::SetWindowPos(label, nullptr, 0, 0, needed, dpi_.px(place.height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return label;
}

void TAboutBox::build(HWND box) {
    box_ = box;
    dpi_ = win32_ui::DpiOf(box);
    using win32_ui::FontLook;
    font_.reset(win32_ui::MakeFont(FontLook{L"Arial", 12}, dpi_));
    titleFont_.reset(win32_ui::MakeFont(
        FontLook{L"Arial Black", 19, DEFAULT_CHARSET, /*bold=*/true, /*underline=*/true}, dpi_));
    linkFont_.reset(win32_ui::MakeFont(
        FontLook{L"Arial", 12, DEFAULT_CHARSET, /*bold=*/false, /*underline=*/true}, dpi_));
    win32_ui::SetFont(box, font_.get());

    // The client area as stored, at the window's dpi.
    const SIZE frame = win32_ui::FrameSize(box, dpi_.px(places::Form.width),
                                           dpi_.px(places::Form.height), false, dpi_);
    ::SetWindowPos(box, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    bigIcon_ = programIcon(::GetSystemMetrics(SM_CXICON));
    smallIcon_ = programIcon(::GetSystemMetrics(SM_CXSMICON));
    ::SendMessageW(box, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    ::SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // The image takes the picture's size: the icon at 32 x 32 scaled.
    image1Icon_ = programIcon(dpi_.px(32));
    Image1 =
        addControl(box, L"STATIC", L"", WS_VISIBLE | SS_ICON | SS_NOTIFY, Image1Id, places::Image1);
    ::SendMessageW(Image1, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(image1Icon_));

    Label10 = addLabel(Label10Id, L"Kerbolo", places::Label10, titleFont_.get());
    Label7 =
        addLabel(Label7Id, L"Version\xFF1A" + Wide(maker::Version()), places::Label7, font_.get());
    Label8 = addLabel(Label8Id, Wide(maker::Copyright()), places::Label8, font_.get());
    Label4 = addLabel(Label4Id, L"EMail\xFF1A", places::Label4, font_.get());
    Label9 = addLabel(Label9Id, Wide(maker::Email()), places::Label9, linkFont_.get());
    Label5 = addLabel(Label5Id, L"URL\xFF1A", places::Label5, font_.get());
    Label6 = addLabel(Label6Id, Wide(maker::HomePage()), places::Label6, linkFont_.get());
    label9Link_ = std::make_unique<win32_ui::LinkLabel>(
        Label9, [this] { Label9MouseMove(); }, [this] { Label9Click(); });
    label6Link_ = std::make_unique<win32_ui::LinkLabel>(
        Label6, [this] { Label6MouseMove(); }, [this] { Label6Click(); });

    static const PanelLook rule{Bevel::LoweredInner};
    Panel1 = addControl(box, panelClass, L"", WS_VISIBLE, Panel1Id, places::Panel1, &rule);
    OKButton = addControl(box, L"BUTTON", L"&OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                          OKButtonId, places::OKButton);
    win32_ui::SetFont(OKButton, font_.get());

    // The photograph and its shadow, hidden until the picture keys show them.
    static const PanelLook shadow{Bevel::None, /*black=*/true};
    static const PanelLook frameOfPhoto{Bevel::RaisedOuter};
    Panel3 = addControl(box, panelClass, L"", 0, Panel3Id, places::Panel3, &shadow);
    Panel2 = addControl(box, panelClass, L"", 0, Panel2Id, places::Panel2, &frameOfPhoto);
    photo_ = win32_ui::DecodeJpeg(win32_ui::ProgramData(KERBOLO_IDR_PHOTO));
    image3Look_ = PanelLook{Bevel::None, false, &photo_, dpi_.dpi};
    Image3 =
        addControl(Panel2, panelClass, L"", WS_VISIBLE, Image3Id, places::Image3, &image3Look_);
    // Panel2 lies above its shadow.
    ::SetWindowPos(Panel2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowPos(Panel3, Panel2, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    win32_ui::CentreOver(box_, owner_);
}

void TAboutBox::close(int result) {
    result_ = result;
    ended_ = true;
}

void TAboutBox::setLinkColours(COLORREF label9, COLORREF label6) {
    if (label9 != label9Colour_) {
        label9Colour_ = label9;
        ::InvalidateRect(Label9, nullptr, TRUE);
    }
    if (label6 != label6Colour_) {
        label6Colour_ = label6;
        ::InvalidateRect(Label6, nullptr, TRUE);
    }
}

void TAboutBox::Label9MouseMove() {
    setLinkColours(LinkUnderPointerColour, label6Colour_);
}

void TAboutBox::Label6MouseMove() {
    setLinkColours(label9Colour_, LinkUnderPointerColour);
}

void TAboutBox::FormMouseMove() {
    setLinkColours(LinkColour, LinkColour);
}

void TAboutBox::Label9Click() {
    win32_ui::ShellOpen(Wide(maker::MailTo()));
}

void TAboutBox::Label6Click() {
    win32_ui::ShellOpen(Wide(maker::HomePage()));
}

void TAboutBox::FormKeyDown(WPARAM key, bool alt) {
    if (key == VK_HOME && alt) {
        ::ShowWindow(Panel3, SW_SHOWNA);
        ::ShowWindow(Panel2, SW_SHOWNA);
    }
    if (key == VK_END && alt) {
        ::ShowWindow(Panel3, SW_HIDE);
        ::ShowWindow(Panel2, SW_HIDE);
    }
}

COLORREF TAboutBox::textColour(HWND label) const {
    if (label == Label9)
        return label9Colour_;
    if (label == Label6)
        return label6Colour_;
    return label == Label10 ? navy : black;
}

INT_PTR CALLBACK TAboutBox::dialogProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(box, DWLP_USER, lParam);
        reinterpret_cast<TAboutBox*>(lParam)->build(box);
        return FALSE; // the focus is set when the box is shown
    }
    auto* self = reinterpret_cast<TAboutBox*>(::GetWindowLongPtrW(box, DWLP_USER));
    return self ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR TAboutBox::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, textColour(reinterpret_cast<HWND>(lParam)));
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_MOUSEMOVE:
        FormMouseMove();
        return TRUE;
    case WM_COMMAND:
        // IDCANCEL (Escape) closes nothing: no button of the box has the cancel role.
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED)
            close(IDOK);
        return TRUE;
    case WM_CLOSE: // the close box, the system menu, Alt+F4
        close(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void TAboutBox::paintPanel(HWND panel, HDC dc) {
    const auto* look =
        reinterpret_cast<const PanelLook*>(::GetWindowLongPtrW(panel, GWLP_USERDATA));
    RECT area;
    ::GetClientRect(panel, &area);
    ::FillRect(dc, &area,
               look && look->black ? static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))
                                   : ::GetSysColorBrush(COLOR_BTNFACE));
    if (!look)
        return;
    if (look->bevel == Bevel::LoweredInner)
        bevel(dc, area, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    else if (look->bevel == Bevel::RaisedOuter)
        bevel(dc, area, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    if (look->picture && *look->picture) {
        const win32_ui::PhotoBitmap& picture = *look->picture;
        HDC source = ::CreateCompatibleDC(dc);
        HGDIOBJ before = ::SelectObject(source, picture.get());
        // Unscaled at 96 dpi; at another dpi the whole picture scaled by it, smoothed, and cut
        // the same way by the control's own size.
        const win32_ui::Dpi dpi{look->dpi};
        if (dpi.dpi == 96) {
            ::BitBlt(dc, 0, 0, picture.width(), picture.height(), source, 0, 0, SRCCOPY);
        } else {
            ::SetStretchBltMode(dc, HALFTONE);
            ::SetBrushOrgEx(dc, 0, 0, nullptr);
            ::StretchBlt(dc, 0, 0, dpi.px(picture.width()), dpi.px(picture.height()), source, 0, 0,
                         picture.width(), picture.height(), SRCCOPY);
        }
        ::SelectObject(source, before);
        ::DeleteDC(source);
    }
}

LRESULT CALLBACK TAboutBox::panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(
            panel, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_ERASEBKGND:
        return 1; // all painted in WM_PAINT
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(panel, &paint);
        paintPanel(panel, dc);
        ::EndPaint(panel, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintPanel(panel, reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(panel, message, wParam, lParam);
}
