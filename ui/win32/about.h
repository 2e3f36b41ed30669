#pragma once
// The About box: name, version, the maker's links and a photograph that Alt+Home reveals. Built
// afresh for each showing, modal over its owner, destroyed when it closes.

#include "ui/win32/controls.h"
#include "ui/win32/link_label.h"
#include "ui/win32/photo_bitmap.h"

#include <windows.h>

#include <memory>
#include <string>

class TAboutBox {
public:
    // Builds a fresh box owned by `owner`, shows it modally (the owner disabled meanwhile) and
    // destroys it. The result is IDOK for the OK button (Enter), IDCANCEL for the close box (and
    // for a WM_QUIT that ends the loop; the quit is posted again for the caller's loop); -1 when
    // the box cannot be made.
    static int ShowModal(HWND owner);

    // The controls' ids (GetDlgItem on the box; Image3 is Panel2's child).
    enum ControlId : int {
        Image1Id = 100,
        Label10Id,
        Label7Id,
        Label8Id,
        Label4Id,
        Label9Id,
        Label5Id,
        Label6Id,
        Panel1Id,
        Panel3Id,
        Panel2Id,
        Image3Id,
        OKButtonId = IDOK,
    };
    // The links' colours (the text colour they are drawn with).
    static constexpr COLORREF LinkColour = RGB(0, 0, 255);
    static constexpr COLORREF LinkUnderPointerColour = RGB(255, 0, 0);

    TAboutBox(const TAboutBox&) = delete;
    TAboutBox& operator=(const TAboutBox&) = delete;

private:
    // How a panel of the box draws itself (the box's own window class, which, like the panels it
    // stands for, takes its own mouse moves).
    enum class Bevel { None, LoweredInner, RaisedOuter };
    struct PanelLook {
        Bevel bevel = Bevel::None;
        bool black = false;
        const win32_ui::PhotoBitmap* picture = nullptr; // drawn unscaled at 96 dpi, top left
        int dpi = 96;
    };
    static LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
    static void paintPanel(HWND panel, HDC dc);

    explicit TAboutBox(HWND owner);
    ~TAboutBox();

    int runModal();
    void build(HWND box);
    HWND addControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                    int id, const win32_ui::Place& place, const void* look = nullptr);
    HWND addLabel(int id, const std::wstring& text, const win32_ui::Place& place, HFONT font);
    void close(int result);
    bool isMine(HWND window) const;
    void setLinkColours(COLORREF label9, COLORREF label6);

    // The box's handlers.
    void Label9MouseMove();
    void Label6MouseMove();
    void FormMouseMove();
    void Label9Click();
    void Label6Click();
    void FormKeyDown(WPARAM key, bool alt);

    static INT_PTR CALLBACK dialogProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    COLORREF textColour(HWND label) const;

    HWND owner_;
    HWND box_ = nullptr;
    win32_ui::Dpi dpi_;
    win32_ui::Font font_, titleFont_, linkFont_;
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr, image1Icon_ = nullptr;
    win32_ui::PhotoBitmap photo_;
    PanelLook image3Look_;
    HWND Image1 = nullptr, Label10 = nullptr, Label7 = nullptr, Label8 = nullptr, Label4 = nullptr,
         Label9 = nullptr, Label5 = nullptr, Label6 = nullptr, Panel1 = nullptr, OKButton = nullptr,
         Panel3 = nullptr, Panel2 = nullptr, Image3 = nullptr;
    std::unique_ptr<win32_ui::LinkLabel> label9Link_, label6Link_;
    COLORREF label9Colour_ = LinkColour, label6Colour_ = LinkColour;
    bool ended_ = false;
    int result_ = IDCANCEL;
};
