/*
 * Draws and drives an owner-drawn flat button with a glyph. The constructor creates a system
 * BUTTON and subclasses it with procedure, which reaches the object through the subclass data.
 * Mouse messages update the hover and pushed state, and a press released over the button goes to
 * the parent as BN_CLICKED. The parent answers WM_DRAWITEM by calling Draw, which paints the face,
 * the edge, the glyph half for the enabled state and the focus rectangle. The object owns both
 * bitmaps, and the subclass is removed once, by whichever of window or object goes first.
 */
#include "ui/win32/speed_button.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace win32_ui {
namespace {

// LR_CREATEDIBSECTION keeps the bitmap's own pixel format, so the alpha channel that AlphaBlend
// reads below survives.
HBITMAP loadBitmap(int resource) {
    return static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                             MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0,
                                             LR_CREATEDIBSECTION));
}

// The glyph's half for the state, centred in `frame`, shown at 16 pixels of 96 dpi whichever
// drawing it comes from.
void drawGlyph(HDC dc, const RECT& frame, HBITMAP bitmap, const Dpi& dpi, bool pushed,
               bool disabled) {
    BITMAP glyph{};
    ::GetObjectW(bitmap, sizeof glyph, &glyph);
    const int width = glyph.bmWidth / 2, height = glyph.bmHeight; // normal | disabled
    // The scale of the drawing against 16 pixels, never below 1: a 64-pixel-wide bitmap with
    // ImagePixelsAt 32 gives halves of 32, pixels 2, so 16 goes to dpi.px.
    const int pixels = std::max(ImagePixelsAt(dpi) / 16, 1);
    const int shownWidth = dpi.px(width / pixels), shownHeight = dpi.px(height / pixels);
    // A pushed glyph moves one pixel right and down, so it looks pressed in.
    const int x = (frame.right - frame.left - shownWidth) / 2 + (pushed ? 1 : 0);
    const int y = (frame.bottom - frame.top - shownHeight) / 2 + (pushed ? 1 : 0);
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, bitmap);
    // AC_SRC_ALPHA blends by each pixel's own alpha; the constant 255 adds no extra fading.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::SetStretchBltMode(dc, HALFTONE);
    ::AlphaBlend(dc, x, y, shownWidth, shownHeight, source, disabled ? width : 0, 0, width, height,
                 blend);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

} // namespace

// The subclass data is this object, which procedure reads back for each message.
SpeedButton::SpeedButton(HWND parent, int id, int glyph, int largeGlyph)
    : window_(::CreateWindowExW(
          0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, parent,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr)),
      bitmap_(loadBitmap(glyph)), largeBitmap_(loadBitmap(largeGlyph)) {
    ::SetWindowSubclass(window_, &procedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

// window_ is null here when WM_NCDESTROY has already removed the subclass.
SpeedButton::~SpeedButton() {
    if (window_)
        ::RemoveWindowSubclass(window_, &procedure, 0);
    for (HBITMAP bitmap : {bitmap_, largeBitmap_})
        if (bitmap)
            ::DeleteObject(bitmap);
}

void SpeedButton::SetHint(const std::string& hint) {
    hint_ = hint;
    ::SetWindowTextW(window_, LongHint().c_str());
}

std::wstring SpeedButton::LongHint() const {
    // Only the first bar splits: "Split|Cut the file" gives "Cut the file".
    const std::size_t bar = hint_.find('|');
    return Wide(bar == std::string::npos ? hint_ : hint_.substr(bar + 1));
}

HBITMAP SpeedButton::GlyphAt(const Dpi& dpi) const {
    // The large bitmap is used only at exactly 32 pixels and only if it loaded; otherwise the
    // small one, scaled by drawGlyph.
    return ImagePixelsAt(dpi) == 32 && largeBitmap_ ? largeBitmap_ : bitmap_;
}

void SpeedButton::Draw(const DRAWITEMSTRUCT& item, const Dpi& dpi) const {
    RECT frame = item.rcItem;
    HDC dc = item.hDC;
    ::FillRect(dc, &frame, ::GetSysColorBrush(COLOR_BTNFACE));
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    // Sunken while pushed, raised under the pointer when enabled, flat otherwise.
    if (pushed)
        ::DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
    else if (hovered_ && !disabled)
        ::DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
    if (HBITMAP bitmap = GlyphAt(dpi))
        drawGlyph(dc, frame, bitmap, dpi, pushed, disabled);
    // ODS_NOFOCUSRECT hides the rectangle while keyboard cues are off.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        ::InflateRect(&frame, -dpi.px(2), -dpi.px(2));
        ::DrawFocusRect(dc, &frame);
    }
}

void SpeedButton::Click() const {
    if (OnClick)
        OnClick();
}

void SpeedButton::pointerMoved(bool inside) {
    // While captured, leaving the button drops the pushed look, so a release outside it is no
    // click.
    if (::GetCapture() == window_)
        ::SendMessageW(window_, BM_SETSTATE, inside, 0);
    // TME_LEAVE fires once, so it is armed again on each entry after pointerLeft cleared hovered_.
    if (!hovered_) {
        hovered_ = true;
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window_, 0};
        ::TrackMouseEvent(&leave);
        ::InvalidateRect(window_, nullptr, FALSE);
    }
    if (OnPointerMoved)
        OnPointerMoved();
}

void SpeedButton::pointerLeft() {
    hovered_ = false;
    ::InvalidateRect(window_, nullptr, FALSE);
    if (OnPointerLeft)
        OnPointerLeft();
}

// Pressed and released over the button: a click, told to the parent as the system's buttons
// tell theirs.
void SpeedButton::release() {
    // Only a press that began on this button holds the capture.
    if (::GetCapture() != window_)
        return;
    // Read before ReleaseCapture, whose WM_CAPTURECHANGED clears the pushed state.
    const bool pressed = (::SendMessageW(window_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    ::ReleaseCapture();
    ::SendMessageW(window_, BM_SETSTATE, FALSE, 0);
    if (pressed)
        ::SendMessageW(::GetParent(window_), WM_COMMAND,
                       MAKEWPARAM(::GetDlgCtrlID(window_), BN_CLICKED),
                       reinterpret_cast<LPARAM>(window_));
}

LRESULT CALLBACK SpeedButton::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    // The object given to SetWindowSubclass in the constructor.
    auto* self = reinterpret_cast<SpeedButton*>(data);
    switch (message) {
    case WM_MOUSEMOVE: {
        RECT client{};
        ::GetClientRect(window, &client);
        // Signed coordinates, since under capture the pointer can be left of or above the button.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        self->pointerMoved(::PtInRect(&client, at) != FALSE);
        break;
    }
    case WM_MOUSELEAVE:
        self->pointerLeft();
        break;
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick clicks are not lost.
    case WM_LBUTTONDBLCLK:
        // Captured by hand, not by the system's button, which would take the focus.
        ::SetCapture(window);
        ::SendMessageW(window, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_LBUTTONUP:
        self->release();
        return 0;
    // Capture taken by another window cancels the press; release then returns early.
    case WM_CAPTURECHANGED:
        ::SendMessageW(window, BM_SETSTATE, FALSE, 0);
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, &procedure, 0);
        // Tells the destructor the subclass is already gone.
        self->window_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace win32_ui
