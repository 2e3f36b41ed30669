// The Win32 About box, the real one, shown modally over a window of the test and driven from a
// timer while its own loop runs (Wine's null graphics driver: real windows, nothing displayed).
// The photograph's pixels are checked against the Linux decode of the same file
// (photo-linux.ppm, written by djpeg at build time beside this program).

#include "ui/maker.h"
#include "ui/win32/about.h"
#include "ui/win32/controls.h"
#include "ui/win32/photo_bitmap.h"
#include "ui/win32/shell.h"
#include "ui_layout_file.h"
#include "win_test_support.h"
#include "window_driving.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace win_driving;

// Builds the path from the folder part of this executable's full path (up to and including its
// last backslash) plus `name`. It is how the test finds the files copied or written beside it.
std::string besideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

std::wstring wide(const std::string& utf8) {
    return win32_ui::Wide(utf8);
}

// A binary PPM (P6, maxval 255), as djpeg writes it: 0x00RRGGBB pixels.
Pixels readPpm(const std::string& bytes) {
    Pixels picture;
    unsigned maxval = 0;
    int consumed = 0;
    // The `%n` records how many header bytes the scan consumed. Any header that does not yield
    // three numbers, or whose maxval is not 255, gives an empty picture.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %u%n", &picture.width, &picture.height, &maxval,
                    &consumed) != 3 ||
        maxval != 255)
        return {};
    // The +1 skips the single whitespace byte that follows maxval in a binary PPM. For the header
    // "P6\n59 80\n255\n", `consumed` stops just after "255", and the +1 steps over the newline to
    // the first red byte.
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data()) + consumed + 1;
    // Each pixel is packed from three bytes, red in the high byte. For example, bytes 0x12, 0x34,
    // 0x56 become 0x00123456, the layout `Capture` and the colour checks below compare against.
    for (int i = 0; i < picture.width * picture.height; ++i, rgb += 3)
        picture.rgb.push_back(std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]);
    return picture;
}

// The colour a label of the box is drawn in: what the box sets in the DC it is asked to colour.
COLORREF textColourOf(HWND box, HWND label) {
    // A memory DC stands in for the one the system would hand the box while a label paints.
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SendMessageW(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(label));
    const COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return colour;
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW font{};
    // The handle the control reports through WM_GETFONT is turned back into a LOGFONT, so face,
    // height, weight and underline can be checked.
    auto handle = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    ::GetObjectW(handle, sizeof font, &font);
    return font;
}

// A control's rectangle in its parent's client coordinates.
RECT placeOf(HWND control) {
    RECT frame;
    ::GetWindowRect(control, &frame);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&frame), 2);
    return frame;
}

// A place of the layout at 96 dpi: position and size.
struct Place {
    int x, y, width, height;
};

std::string describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Where the box puts it at `dpi`: position and size each scaled.
std::string describe(const Place& p, const win32_ui::Dpi& dpi) {
    // Each of position and size is scaled on its own, and the right edge is their sum. This can
    // differ by a pixel from scaling the layout's right edge directly.
    return describe(RECT{dpi.px(p.x), dpi.px(p.y), dpi.px(p.x) + dpi.px(p.width),
                         dpi.px(p.y) + dpi.px(p.height)});
}

int textWidth(HWND control, const std::wstring& text) {
    HDC dc = ::GetDC(control);
    // The label's own font is selected so that the measured extent is the one the label draws
    // with. The previous object is put back before the DC is released.
    HGDIOBJ before =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, before);
    ::ReleaseDC(control, dc);
    return extent.cx;
}

HWND item(HWND box, int id) {
    return ::GetDlgItem(box, id);
}

// Shown needs both panels visible and hidden needs both invisible, so a state with only one panel
// visible counts as neither.
bool pictureShown(HWND box) {
    return ::IsWindowVisible(item(box, TAboutBox::Panel2Id)) &&
           ::IsWindowVisible(item(box, TAboutBox::Panel3Id));
}

bool pictureHidden(HWND box) {
    return !::IsWindowVisible(item(box, TAboutBox::Panel2Id)) &&
           !::IsWindowVisible(item(box, TAboutBox::Panel3Id));
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class WinAboutBox : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ownerProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KerboloAboutTestOwner";
        ::RegisterClassW(&windowClass);
        // The owner sits at 200,150 with a 321 x 232 frame; the box's centring over it is checked
        // against this frame.
        owner =
            ::CreateWindowExW(0, L"KerboloAboutTestOwner", L"Owner", WS_OVERLAPPEDWINDOW, 200, 150,
                              321, 232, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(owner);
        ::ShowWindow(owner, SW_SHOW);
        // Link clicks are recorded here instead of reaching the shell. TearDown clears the hook so
        // it does not outlive this fixture.
        win32_ui::ShellOpenForTests = [this](const std::wstring& address) {
            shellCalls.push_back(address);
        };
    }
    void TearDown() override {
        win32_ui::ShellOpenForTests = nullptr;
        ReleaseKeys();
        ::DestroyWindow(owner);
    }

    // Shows the box and runs `steps` on it (`box` is set by then); unless the steps close it
    // themselves, it is closed with OK afterwards. The box's result.
    int withBox(std::vector<Step> steps, bool stepsCloseIt = false) {
        // Reset so that a box handle from an earlier showing in the same test cannot satisfy the
        // checks below.
        box = nullptr;
        std::vector<Step> all;
        // The first step reports false until the dialog titled "About" exists, and it sets `box`
        // for every later step.
        all.push_back([this] {
            box = FindDialog(L"About");
            return box != nullptr;
        });
        all.insert(all.end(), steps.begin(), steps.end());
        // Steps that end the box themselves must not be followed by an OK press on a window that
        // is already gone.
        if (!stepsCloseIt)
            all.push_back([this] {
                PressButton(box, IDOK);
                return true;
            });
        const WhileModal driver(all);
        // ShowModal runs its own loop. The driver's steps run from inside it, and the call returns
        // only when the box ends.
        const int result = TAboutBox::ShowModal(owner);
        EXPECT_TRUE(driver.done()) << "the steps did not all run";
        EXPECT_FALSE(driver.timedOut());
        // These checks run after the modal loop returns. The box must be destroyed, and its owner
        // must be re-enabled.
        EXPECT_FALSE(::IsWindow(box)) << "the box outlives its showing";
        EXPECT_TRUE(::IsWindowEnabled(owner)) << "the owner stays disabled";
        return result;
    }

    HWND owner = nullptr;
    HWND box = nullptr;
    std::vector<std::wstring> shellCalls;
};

TEST_F(WinAboutBox, ShowsItsLayoutTextsAndFontsModallyOverItsOwner) {
    withBox({[this] {
        EXPECT_FALSE(::IsWindowEnabled(owner)) << "the owner is usable while the box is up";
        EXPECT_EQ(::GetWindow(box, GW_OWNER), owner);
        EXPECT_EQ(TextOf(box), L"About");
        // The layout's pixels at 96 dpi, scaled by the box's (the expected one, when a run
        // names it).
        const win32_ui::Dpi dpi = win32_ui::DpiOf(box);
        // The DPI is compared only when the run sets this variable; otherwise any DPI is accepted
        // and scaled for.
        if (const char* expected = std::getenv("KERBOLO_EXPECTED_DPI")) {
            EXPECT_EQ(dpi.dpi, std::atoi(expected));
        }
        RECT client;
        ::GetClientRect(box, &client);
        // The client area is the layout's 306 x 176 at 96 dpi, scaled by the box's DPI.
        EXPECT_EQ(client.right, dpi.px(306));
        EXPECT_EQ(client.bottom, dpi.px(176));
        const LONG_PTR style = ::GetWindowLongPtrW(box, GWL_STYLE);
        EXPECT_TRUE(style & WS_SYSMENU);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
        EXPECT_TRUE(::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
        EXPECT_TRUE(::SendMessageW(box, WM_GETICON, ICON_BIG, 0));
        EXPECT_TRUE(::SendMessageW(box, WM_GETICON, ICON_SMALL, 0));
        RECT frame, over;
        ::GetWindowRect(box, &frame);
        ::GetWindowRect(owner, &over);
        // Sums of opposite edges are twice the centres, so a tolerance of 2 lets the centres
        // differ by at most one pixel. The owner's 200..521 sums to 721, and the box's left plus
        // right must land within 719..723.
        EXPECT_LE(std::abs((frame.left + frame.right) - (over.left + over.right)), 2);
        EXPECT_LE(std::abs((frame.top + frame.bottom) - (over.top + over.bottom)), 2);

        // Controls of a fixed size.
        const struct {
            int id;
            Place place;
        } fixed[] = {
            {TAboutBox::Image1Id, {21, 6, 32, 32}},      {TAboutBox::Panel1Id, {69, 134, 220, 2}},
            {TAboutBox::OKButtonId, {221, 144, 57, 26}}, {TAboutBox::Panel3Id, {8, 50, 60, 78}},
            {TAboutBox::Panel2Id, {4, 46, 60, 78}},
        };
        for (const auto& f : fixed)
            EXPECT_EQ(describe(placeOf(item(box, f.id))), describe(f.place, dpi))
                << "control " << f.id;
        // Image3 is a child of Panel2, not of the box, so it is looked up inside the panel. Its 59
        // x 77 is the photograph's visible part.
        HWND image3 = ::GetDlgItem(item(box, TAboutBox::Panel2Id), TAboutBox::Image3Id);
        EXPECT_EQ(describe(placeOf(image3)), describe(Place{0, 0, 59, 77}, dpi));
        EXPECT_TRUE(::SendMessageW(item(box, TAboutBox::Image1Id), STM_GETICON, 0, 0));

        // Labels: at their place and height, as wide as stored or as their text.
        const struct {
            int id;
            Place place;
            std::wstring text;
            const wchar_t* face;
            int height;
            bool bold, underline;
            COLORREF colour;
        } labels[] = {
            {TAboutBox::Label10Id,
             {69, 6, 101, 27},
             L"Kerbolo",
             L"Arial Black",
             19,
             true,
             true,
             RGB(0, 0, 128)},
            {TAboutBox::Label7Id,
             {69, 46, 71, 15},
             L"Version\xFF1A"
             L"2.2",
             L"Arial",
             12,
             false,
             false,
             RGB(0, 0, 0)},
            {TAboutBox::Label8Id,
             {69, 67, 220, 15},
             wide(maker::Copyright()),
             L"Arial",
             12,
             false,
             false,
             RGB(0, 0, 0)},
            {TAboutBox::Label4Id,
             {69, 86, 42, 15},
             L"EMail\xFF1A",
             L"Arial",
             12,
             false,
             false,
             RGB(0, 0, 0)},
            {TAboutBox::Label9Id,
             {114, 86, 115, 15},
             wide(maker::Email()),
             L"Arial",
             12,
             false,
             true,
             RGB(0, 0, 255)},
            {TAboutBox::Label5Id,
             {69, 108, 37, 15},
             L"URL\xFF1A",
             L"Arial",
             12,
             false,
             false,
             RGB(0, 0, 0)},
            {TAboutBox::Label6Id,
             {114, 108, 133, 15},
             wide(maker::HomePage()),
             L"Arial",
             12,
             false,
             true,
             RGB(0, 0, 255)},
        };
        for (const auto& l : labels) {
            HWND label = item(box, l.id);
            const std::string name = win32_ui::Utf8(l.text);
            const RECT place = placeOf(label);
            EXPECT_EQ(place.left, dpi.px(l.place.x)) << name;
            EXPECT_EQ(place.top, dpi.px(l.place.y)) << name;
            EXPECT_EQ(place.bottom - place.top, dpi.px(l.place.height)) << name;
            // A label may be wider than its layout width, but never narrower than that width or
            // than its own text.
            EXPECT_GE(place.right - place.left, dpi.px(l.place.width)) << name;
            EXPECT_GE(place.right - place.left, textWidth(label, l.text)) << name;
            EXPECT_EQ(TextOf(label), l.text);
            const LOGFONTW font = fontOf(label);
            EXPECT_STREQ(font.lfFaceName, l.face) << name;
            EXPECT_EQ(font.lfHeight, -dpi.px(l.height)) << name; // the character height
            EXPECT_EQ(font.lfWeight >= FW_BOLD, l.bold) << name;
            EXPECT_EQ(font.lfUnderline != 0, l.underline) << name;
            EXPECT_EQ(textColourOf(box, label), l.colour) << name;
        }
        EXPECT_EQ(wide(maker::Version()), L"2.2");

        HWND ok = item(box, IDOK);
        // The ampersand underlines O as the button's access key.
        EXPECT_EQ(TextOf(ok), L"&OK");
        EXPECT_STREQ(fontOf(ok).lfFaceName, L"Arial");
        EXPECT_EQ(::GetFocus(), ok);
        EXPECT_EQ(::GetWindowLongPtrW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        // DM_GETDEFID carries the default button's id in the low word; the high word holds a flag.
        EXPECT_EQ(LOWORD(::SendMessageW(box, DM_GETDEFID, 0, 0)), IDOK);
        // The picture starts hidden; only the Alt+Home key shows it.
        EXPECT_TRUE(pictureHidden(box));
        return true;
    }});
}

// The layout is kept once, in the .ui file the Qt box is built from (copied beside this
// program): each of its places is where the Win32 box puts the control of that name.
TEST_F(WinAboutBox, EveryControlStandsWhereTheQtLayoutFilePutsIt) {
    const win_testing::UiLayout layout = win_testing::LayoutBesideThisProgram("AboutBox.ui");
    ASSERT_FALSE(layout.places.empty());
    // Every geometry in the file must have become a place, so that no control's position goes
    // unchecked.
    ASSERT_EQ(static_cast<int>(layout.places.size()), layout.geometries)
        << "a geometry of the file that this test does not read";
    // Labels are never narrower than their text: the file's width is the least they take.
    struct Control {
        const char* name;
        int id;
        bool widenedByText;
    };
    const Control controls[] = {
        {"Image1", TAboutBox::Image1Id, false}, {"Label10", TAboutBox::Label10Id, true},
        {"Label7", TAboutBox::Label7Id, true},  {"Label8", TAboutBox::Label8Id, true},
        {"Label4", TAboutBox::Label4Id, true},  {"Label9", TAboutBox::Label9Id, true},
        {"Label5", TAboutBox::Label5Id, true},  {"Label6", TAboutBox::Label6Id, true},
        {"Panel1", TAboutBox::Panel1Id, false}, {"OKButton", TAboutBox::OKButtonId, false},
        {"Panel3", TAboutBox::Panel3Id, false}, {"Panel2", TAboutBox::Panel2Id, false},
        {"Image3", TAboutBox::Image3Id, false},
    };
    withBox({[&] {
        const win32_ui::Dpi dpi = win32_ui::DpiOf(box);
        for (const win_testing::UiPlace& place : layout.places) {
            SCOPED_TRACE(place.name);
            // The form's own entry gives the client area's size rather than a control's place.
            if (place.name == "AboutBox") { // the form: the box's client area
                RECT client{};
                ::GetClientRect(box, &client);
                EXPECT_EQ(client.right, dpi.px(place.width));
                EXPECT_EQ(client.bottom, dpi.px(place.height));
                continue;
            }
            const auto control =
                std::find_if(std::begin(controls), std::end(controls),
                             [&](const Control& each) { return each.name == place.name; });
            // A name in the file that the table lacks is a failure, so a control added to the
            // layout cannot go unchecked.
            if (control == std::end(controls)) {
                ADD_FAILURE() << "the file places a control the Win32 box does not have";
                continue;
            }
            // Image3 lies on Panel2, as in the file.
            HWND window = control->id == TAboutBox::Image3Id
                              ? item(item(box, TAboutBox::Panel2Id), control->id)
                              : item(box, control->id);
            if (!window) {
                ADD_FAILURE() << "the box has no control of this name";
                continue;
            }
            const RECT at = placeOf(window);
            EXPECT_EQ(at.left, dpi.px(place.x));
            EXPECT_EQ(at.top, dpi.px(place.y));
            EXPECT_EQ(at.bottom - at.top, dpi.px(place.height));
            // Labels grow to fit their text, so only a lower bound on width holds for them. Other
            // controls must match exactly.
            if (control->widenedByText)
                EXPECT_GE(at.right - at.left, dpi.px(place.width));
            else
                EXPECT_EQ(at.right - at.left, dpi.px(place.width));
        }
        return true;
    }});
}

TEST_F(WinAboutBox, AltHomeShowsThePictureAndAltEndHidesIt) {
    const struct {
        UINT key;
        unsigned modifiers;
        bool shown; // afterwards
    } presses[] = {
        {VK_HOME, NoModifier, false},        {VK_HOME, Alt, true}, {VK_HOME, Alt, true},
        {VK_END, NoModifier, true},          {VK_END, Ctrl, true}, {VK_END, Alt | Shift, false},
        {VK_HOME, Ctrl | Alt, true},         {VK_END, Alt, false}, {VK_HOME, Shift, false},
        {VK_HOME, Alt | Shift | Ctrl, true},
    };
    std::vector<Step> steps;
    for (const auto& press : presses) {
        steps.push_back([press] {
            TypeKey(press.key, press.modifiers);
            return true;
        });
        steps.push_back([this, press] {
            EXPECT_EQ(pictureShown(box), press.shown)
                << "key " << press.key << " with modifiers " << press.modifiers;
            // When the picture is not shown, both panels must be hidden, not merely one of them.
            EXPECT_TRUE(press.shown || pictureHidden(box));
            EXPECT_TRUE(::IsWindowVisible(box));
            return true;
        });
    }
    // Only the OK press appended by withBox ends the box, so the box must still be up after every
    // key.
    EXPECT_EQ(withBox(steps), IDOK);
}

TEST_F(WinAboutBox, ThePictureKeysWorkWhicheverOfItsWindowsTheyGoTo) {
    // The key is the box's first, whichever of its windows it is going to: here the box itself.
    EXPECT_EQ(withBox({[this] {
                           // The key is posted to the box window itself rather than to the focused
                           // OK button, to check that either path works.
                           PostKeyPress(box, VK_HOME, Alt);
                           return true;
                       },
                       [this] {
                           EXPECT_TRUE(pictureShown(box));
                           return true;
                       }}),
              IDOK);
}

TEST_F(WinAboutBox, AFreshBoxStartsWithThePictureHidden) {
    // The first showing leaves the picture shown when OK closes it. The second showing must start
    // hidden again, so the state does not carry over between showings.
    withBox({[] {
                 TypeKey(VK_HOME, Alt);
                 return true;
             },
             [this] {
                 EXPECT_TRUE(pictureShown(box));
                 return true;
             }});
    withBox({[this] {
        EXPECT_TRUE(pictureHidden(box));
        return true;
    }});
}

// The pointer itself (SetCursorPos), so the system's hit test picks the window each move goes to.
TEST_F(WinAboutBox, LinksFollowThePointer) {
    const auto blue = TAboutBox::LinkColour, red = TAboutBox::LinkUnderPointerColour;
    const struct {
        // An id of 0 aims at the box's own client area. The points chosen there lie clear of every
        // control.
        int id;              // the window the pointer goes to; 0: the box's free area
        POINT at;            // in its client area
        COLORREF email, web; // the links' colours afterwards
    } moves[] = {
        {0, {150, 160}, blue, blue},
        {TAboutBox::Label9Id, {5, 5}, red, blue},
        {TAboutBox::Label6Id, {5, 5}, red, red}, // straight across: no free area between
        {TAboutBox::Label5Id, {5, 5}, red, red},
        {TAboutBox::Label8Id, {100, 5}, red, red},
        {int{IDOK}, {5, 5}, red, red},
        {0, {290, 10}, blue, blue},
        {TAboutBox::Label6Id, {20, 7}, blue, red},
        {0, {10, 170}, blue, blue},
    };
    std::vector<Step> steps;
    for (const auto& move : moves) {
        steps.push_back([this, move] {
            PointAt(move.id ? item(box, move.id) : box, move.at);
            return true;
        });
        steps.push_back([this, move] {
            const std::string where = "at " + std::to_string(move.at.x) + "," +
                                      std::to_string(move.at.y) + " of " + std::to_string(move.id);
            EXPECT_EQ(textColourOf(box, item(box, TAboutBox::Label9Id)), move.email) << where;
            EXPECT_EQ(textColourOf(box, item(box, TAboutBox::Label6Id)), move.web) << where;
            // The hand cursor is expected only while the pointer is over one of the two link
            // labels.
            const bool overALink = move.id == TAboutBox::Label9Id || move.id == TAboutBox::Label6Id;
            const HCURSOR hand = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)); // IDC_HAND
            EXPECT_EQ(::GetCursor() == hand, overALink) << "the cursor " << where;
            return true;
        });
    }
    withBox(steps);
}

TEST_F(WinAboutBox, LinksTurnRedUnderThePointerAndBlueOverTheFreeAreaOnly) {
    withBox({[this] {
        HWND email = item(box, TAboutBox::Label9Id), web = item(box, TAboutBox::Label6Id);
        const auto colours = [&] {
            return std::pair{textColourOf(box, email), textColourOf(box, web)};
        };
        const auto blue = TAboutBox::LinkColour, red = TAboutBox::LinkUnderPointerColour;
        EXPECT_EQ(colours(), std::pair(blue, blue));
        // Moving over the email link turns only it red, and the hand cursor is shown.
        MoveMouse(email, POINT{5, 5});
        EXPECT_EQ(colours(), std::pair(red, blue));
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649))); // IDC_HAND
        MoveMouse(web, POINT{5, 5}); // straight across: no free area between
        EXPECT_EQ(colours(), std::pair(red, red));
        // Over the other labels, the picture's panels and the button: still no free area.
        for (int id : std::initializer_list<int>{TAboutBox::Label7Id, TAboutBox::Label4Id,
                                                 TAboutBox::Label10Id, TAboutBox::Panel1Id,
                                                 TAboutBox::Image1Id, int{IDOK}})
            MoveMouse(item(box, id), POINT{1, 1});
        EXPECT_EQ(colours(), std::pair(red, red));
        // The free area, as at 150,160 of the box, is the only place that restores both links to
        // blue.
        MoveMouse(box, POINT{150, 160});
        EXPECT_EQ(colours(), std::pair(blue, blue));
        // After that reset, re-entering the web link reddens only it.
        MoveMouse(web, POINT{5, 5});
        EXPECT_EQ(colours(), std::pair(blue, red));
        return true;
    }});
}

TEST_F(WinAboutBox, EveryLabelTakesThePointerItself) {
    // The system sends a move to the window its hit test names: a label that answered
    // HTTRANSPARENT would pass the move to the box as free area.
    withBox({[this] {
        for (int id : {TAboutBox::Label10Id, TAboutBox::Label7Id, TAboutBox::Label8Id,
                       TAboutBox::Label4Id, TAboutBox::Label9Id, TAboutBox::Label5Id,
                       TAboutBox::Label6Id, TAboutBox::Image1Id, TAboutBox::Panel1Id}) {
            RECT frame;
            ::GetWindowRect(item(box, id), &frame);
            // The test point is one pixel inside the control's top-left corner, in screen
            // coordinates as WM_NCHITTEST expects.
            EXPECT_EQ(::SendMessageW(item(box, id), WM_NCHITTEST, 0,
                                     MAKELPARAM(frame.left + 1, frame.top + 1)),
                      HTCLIENT)
                << "control " << id;
        }
        return true;
    }});
}

TEST_F(WinAboutBox, LinksHandTheirAddressesToTheShell) {
    withBox({[this] {
        // Each of the two clicks must produce one shell call, in this order.
        Click(item(box, TAboutBox::Label9Id), POINT{5, 5});
        Click(item(box, TAboutBox::Label6Id), POINT{5, 5});
        // Pressed on one, released outside it: no click.
        HWND email = item(box, TAboutBox::Label9Id);
        ::SendMessageW(email, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(email, WM_LBUTTONUP, 0, MAKELPARAM(5, 400));
        return true;
    }});
    // The email address is handed over with a "mailto:" prefix, and the home page is handed over
    // as it stands.
    EXPECT_EQ(shellCalls, (std::vector<std::wstring>{L"mailto:" + wide(maker::Email()),
                                                     wide(maker::HomePage())}));
}

TEST_F(WinAboutBox, EnterAndTheCloseBoxCloseItEscapeDoesNot) {
    EXPECT_EQ(withBox({[] {
                           // Escape is pressed first. The next step checks that the box survived
                           // it, then Enter closes it through the default OK button.
                           TypeKey(VK_ESCAPE);
                           return true;
                       },
                       [this] {
                           EXPECT_TRUE(::IsWindowVisible(box)) << "Escape closed it";
                           TypeKey(VK_RETURN);
                           return true;
                       }},
                      true),
              IDOK);
    EXPECT_EQ(withBox({[this] {
                          ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                          return true;
                      }},
                      true),
              IDCANCEL);
}

TEST_F(WinAboutBox, AQuitWhileItIsUpEndsItAndReachesTheCallersLoop) {
    // A quit posted while the box is up ends it with IDCANCEL. The quit must still be left in the
    // queue for the caller's loop, with its exit code 7.
    EXPECT_EQ(withBox({[] {
                          ::PostQuitMessage(7);
                          return true;
                      }},
                      true),
              IDCANCEL);
    MSG message;
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

// A box whose owner is destroyed under it goes with it, and its showing ends.
TEST_F(WinAboutBox, ItGoesWithItsOwner) {
    // The box is not ended by a step. Destroying its owner must end the modal loop by itself.
    const WhileModal driver({[this] {
                                 box = FindDialog(L"About");
                                 return box != nullptr;
                             },
                             [this] {
                                 ::DestroyWindow(owner);
                                 return true;
                             }});
    TAboutBox::ShowModal(owner);
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(::IsWindow(box));
    // The owner is already destroyed, so TearDown must not be handed the stale handle.
    owner = nullptr;
}

// How far apart two colours are: the largest difference of their channels.
int distance(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return largest;
}

// At 96 dpi the photograph's own pixels, unscaled from the top left and cut to 59 x 77; at
// another dpi the picture scaled by it (smoothed, so compared loosely) and cut the same way.
TEST_F(WinAboutBox, ThePhotographIsDrawnFromItsTopLeftCutAtTheBottom) {
    const Pixels linux_ = readPpm(win_testing::ReadBytes(besideThisProgram("photo-linux.ppm")));
    // The decode is 59 x 80, so at 96 dpi the panel's 77 rows leave the bottom 3 rows of the
    // photograph unseen.
    ASSERT_EQ(linux_.width, 59);
    ASSERT_EQ(linux_.height, 80);
    withBox({[] {
                 TypeKey(VK_HOME, Alt);
                 return true;
             },
             [this, &linux_] {
                 const Pixels drawn = Capture(box);
                 // When this variable names a file, the captured box is written there as a bitmap
                 // for inspection.
                 if (const char* look = std::getenv("KERBOLO_ABOUT_LOOK"))
                     WriteBmp(drawn, wide(look));
                 const win32_ui::Dpi dpi = win32_ui::DpiOf(box);
                 const RECT panel = placeOf(item(box, TAboutBox::Panel2Id));
                 const int width = dpi.px(59), height = dpi.px(77);
                 int differing = 0, unlike = 0;
                 for (int y = 0; y < height; ++y)
                     for (int x = 0; x < width; ++x) {
                         // Each drawn pixel maps back to a source pixel by integer division. At
                         // 120 dpi, column 5 reads source column 5*96/120 = 4.
                         const std::uint32_t source = linux_.at(x * 96 / dpi.dpi, y * 96 / dpi.dpi);
                         const std::uint32_t pixel = drawn.at(panel.left + x, panel.top + y);
                         differing += pixel != source;
                         unlike += distance(pixel, source) > 64;
                     }
                 // At 96 dpi every one of the 59 x 77 = 4543 pixels must match exactly. At other
                 // DPIs, fewer than a twentieth of them may differ by more than 64 in any channel.
                 if (dpi.dpi == 96) {
                     EXPECT_EQ(differing, 0) << "pixels of the photograph drawn otherwise";
                 } else {
                     EXPECT_LT(unlike, width * height / 20) << "not the photograph scaled";
                 }
                 // Cut at the bottom: the panel's bevel below and right of it.
                 const std::uint32_t shadow = ::GetSysColor(COLOR_BTNSHADOW);
                 // GetSysColor returns red in the low byte, so red and blue are swapped here to
                 // match the 0x00RRGGBB pixels of the capture.
                 const std::uint32_t shadowRgb =
                     (shadow & 0xFF) << 16 | (shadow & 0xFF00) | (shadow >> 16 & 0xFF);
                 // The last row and the last column inside Panel2 must show the bevel's shadow
                 // colour, not the photograph.
                 EXPECT_EQ(drawn.at(panel.left + 10, panel.bottom - 1), shadowRgb);
                 EXPECT_EQ(drawn.at(panel.right - 1, panel.top + 10), shadowRgb);
                 // The black shadow: 4 pixels right of and below the picture's panel.
                 EXPECT_EQ(drawn.at(dpi.px(66), dpi.px(100)), 0u);
                 EXPECT_EQ(drawn.at(dpi.px(30), dpi.px(126)), 0u);
                 EXPECT_NE(drawn.at(dpi.px(66), dpi.px(48)), 0u) << "the shadow starts 4 down";
                 return true;
             }});
}

TEST(WinPhotoBitmap, DecodesThePhotographAsOnLinuxAndRefusesADamagedOne) {
    const std::string photo = win_testing::ReadBytes(besideThisProgram("photo.jpg"));
    const Pixels linux_ = readPpm(win_testing::ReadBytes(besideThisProgram("photo-linux.ppm")));
    const win32_ui::PhotoBitmap decoded = win32_ui::DecodeJpeg(photo);
    // A failed decode tests false; this is the same check the damaged inputs below rely on.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.width(), 59);
    EXPECT_EQ(decoded.height(), 80);
    DIBSECTION section{};
    ASSERT_EQ(::GetObjectW(decoded.get(), sizeof section, &section), int(sizeof section));
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    int differing = 0;
    // Only the low 24 bits of each 32-bit DIB pixel are compared with the Linux decode. Pixels are
    // compared one by one in the same order, 4720 in all.
    for (int i = 0; i < 59 * 80; ++i)
        differing += (bits[i] & 0xFFFFFF) != linux_.rgb[std::size_t(i)];
    EXPECT_EQ(differing, 0);
    // The program's own copy is the same file.
    EXPECT_EQ(std::string(win32_ui::ProgramData(100)), photo);

    std::string corrupt = photo;
    // Bytes 2 through 199 are overwritten, keeping the first two bytes of the file as they were.
    for (std::size_t i = 2; i < 200; ++i)
        corrupt[i] = static_cast<char>(0xA5);
    // A truncated half, the overwritten copy, plain text and an empty string must each be refused.
    for (const std::string& bytes : {photo.substr(0, photo.size() / 2), corrupt,
                                     std::string("not a picture at all"), std::string()})
        EXPECT_FALSE(win32_ui::DecodeJpeg(bytes)) << bytes.size() << " bytes";
}

} // namespace
