// The Win32 main window, real and headless (Wine's null graphics driver), driven on the test's
// own thread with the system's messages; its message boxes and dialogs are read and answered
// from a timer while they are modal.

#include "engine/join.h"
#include "engine/split.h"
#include "platform/error_text.h"
#include "platform/locale_facts.h"
#include "platform/name_text.h"
#include "texts/message.h"
#include "texts/texts.h"
#include "ui/maker.h"
#include "ui/progress_text.h"
#include "ui/win32/Main.h"
#include "ui/win32/controls.h"
#include "ui/win32/progress_window.h"
#include "ui/win32/shell.h"
#include "ui/window_title.h"
#include "ui_layout_file.h"
#include "win_test_support.h"
#include "window_driving.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two levels of macro are needed so that KERBOLO_VERSION is expanded to its string literal before
// the L prefix is pasted on. Pasting in one step would glue L to the macro's name instead.
// KERBOLO_WIDE_VERSION is then a wide literal, and it joins the wide literal beside it in the
// --version case below.
#define KERBOLO_WIDEN(text) L##text
#define KERBOLO_WIDE(text) KERBOLO_WIDEN(text)
#define KERBOLO_WIDE_VERSION KERBOLO_WIDE(KERBOLO_VERSION)

using win32_ui::Wide;
using win_driving::Answer;
using win_driving::MessageBoxSeen;
using win_driving::WhileModal;

// Reads a window's text as UTF-16 through the shared driving helper. Every comparison in this file
// is made on wide strings, so expected texts are widened as well.
std::wstring textOf(HWND window) {
    return win_driving::TextOf(window);
}

// A name (UTF-8, as the program keeps names) as a field takes it.
void setText(HWND field, const std::string& bytes) {
    ::SetWindowTextW(field, win_testing::WideName(bytes).c_str());
}

// Widens a name through platform::NameToUtf8 and then Wide. Tests use it both to type wide text
// into fields and to build the text a field is expected to show, so both sides go through the same
// conversion.
std::wstring wide(const std::string& bytes) {
    return Wide(platform::NameToUtf8(bytes));
}

// SB_GETTEXTLENGTHW puts the length in the low word of its result and drawing flags in the high
// word, so only LOWORD is kept. The buffer gets one extra element for the null that SB_GETTEXTW
// writes, and is then cut back to the length. An empty part gives an empty string.
std::wstring statusText(HWND bar, int part) {
    const auto length = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0));
    std::wstring text(length + 1u, L'\0');
    ::SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

// Reads a tab's caption into a fixed buffer of 64 characters. cchTextMax gives the control that
// limit, so a longer caption is cut short. Because the buffer is zeroed, the result is empty if
// the message fills nothing.
std::wstring tabText(HWND tabs, int index) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    ::SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

// A control's place in its parent's client area.
RECT placeOf(HWND control) {
    // GetWindowRect gives screen coordinates. MapWindowPoints with a count of 2 converts both
    // corners of the RECT, which lies in memory as two POINTs, into the parent's client
    // coordinates. The tables below are written in those coordinates, e.g. Edit1 at left 16, top
    // 27 within its parent.
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Gives the middle of a control in its own client coordinates, the form MoveMouse and Click take.
// For example, a button 23 wide and 22 high gives (11, 11), because the integer halves round down.
POINT centreOf(HWND control) {
    RECT client{};
    ::GetClientRect(control, &client);
    return {client.right / 2, client.bottom / 2};
}

// Gives the title message boxes are expected to carry. It is derived by the same window_rules
// function the program uses, applied to this process's executable path.
std::wstring applicationTitle() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Wide(window_rules::TitleFromExecutable(win32_ui::Utf8(std::wstring(path, length))));
}

// GetCurrentDirectoryW returns the number of characters written, and that count sizes the string.
// SetUp saves this value and TearDown restores it, because the file pickers and the F1 test move
// the working folder.
std::wstring currentFolder() {
    wchar_t folder[MAX_PATH];
    return std::wstring(folder, ::GetCurrentDirectoryW(MAX_PATH, folder));
}

// The language methods and their columns.
struct Language {
    // A pointer to a TMainf member function, called through use(). column is the text table whose
    // entries the window must show after that call.
    void (TMainf::*apply)();
    const texts::TextColumn& column;
};
// The two languages the tests loop over. Each pairs a TMainf method with the column the assertions
// expect after calling it.
const Language English{&TMainf::en, texts::English()};
const Language Chinese{&TMainf::cn, texts::Chinese()};

// Each test gets a new main window, a shell hook replaced by a recorder, and a fresh temporary
// folder for its files. Derived fixtures call this SetUp first and then add to it.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        platform::ReadLocaleFacts(); // as the program starts: the code page, the separator
        // Saved before anything can change it. TearDown puts it back so that one test's folder
        // move does not reach the next test.
        startFolder = currentFolder();
        // Targets the window hands to the shell are recorded here instead of being opened. Tests
        // read handedToShell to see help documents and addresses that would have been opened.
        win32_ui::ShellOpenForTests = [this](const std::wstring& target) {
            handedToShell.push_back(target);
        };
        window = std::make_unique<TMainf>();
        window->EndsProgram = false;
        // FormCreate runs before Show. The pump afterwards lets the messages of creation and
        // showing be handled before any test body runs.
        window->FormCreate();
        window->Show();
        win_driving::Pump(30);
    }
    // The window is destroyed first, while the shell hook still records, and only then is the hook
    // cleared. Keys a test pressed are released and the working folder is restored, so nothing
    // carries into the next test.
    void TearDown() override {
        window.reset();
        win32_ui::ShellOpenForTests = {};
        win_driving::ReleaseKeys();
        ::SetCurrentDirectoryW(startFolder.c_str());
    }

    // Calls the language's member function on the live window through the pointer to member, e.g.
    // English.apply is &TMainf::en.
    void use(const Language& language) { (window.get()->*language.apply)(); }

    // Clicks `button` as the mouse does and answers the message box that follows.
    MessageBoxSeen clickAndAnswer(HWND button, int answer = IDOK) {
        // The Answer is armed before the click. BM_CLICK sent with SendMessageW does not return
        // until the handler finishes, and by then the handler is inside the modal box, so only
        // something already waiting can read and close that box. If no box appears, answered() is
        // false and the test fails here.
        Answer box(answer);
        ::SendMessageW(button, BM_CLICK, 0, 0);
        EXPECT_TRUE(box.answered()) << "no message box after the click";
        return box.seen();
    }

    // A source of `size` bytes in the test's folder.
    std::string source(const std::string& name, std::size_t size) {
        // The folder's operator/ gives the file's full path as a UTF-8 string. PatternBytes fills
        // the file with size bytes, which later tests compare after a split and a join.
        const std::string path = folder / name;
        win_testing::WriteBytes(path, win_testing::PatternBytes(size));
        return path;
    }

    // Chinese, Polish, an emoji and a combining mark, whatever the ANSI code page: each typed,
    // picked by both pickers, dropped, its folder chosen; split, the pieces and the record named
    // after it, joined back byte-exact. Defined after the pickers' helpers.
    void everyWayIn();

    // State shared by every test of the fixture. window is owned here so that TearDown can destroy
    // it before clearing the hook; folder is a new temporary folder for each test.
    std::wstring startFolder;
    std::vector<std::wstring> handedToShell;
    std::unique_ptr<TMainf> window;
    win_testing::TempFolder folder;
};

TEST_F(MainWindow, StartsInEnglishOnTheSplitPageWithTheHomePageInTheStatusBar) {
    EXPECT_EQ(textOf(window->Handle()), L"Kerbolo");
    EXPECT_EQ(window->LangCode(), "EN");
    EXPECT_EQ(window->ActivePage(), 0);
    EXPECT_TRUE(::IsWindowVisible(window->TabSheet1));
    EXPECT_FALSE(::IsWindowVisible(window->TabSheet2));
    EXPECT_EQ(::GetFocus(), window->Edit1);
    // Part 0 shows a button's hint and is empty until the pointer is over a button. Part 1 holds
    // the home page from the start.
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"");
    EXPECT_EQ(statusText(window->StatusBar1, 1), Wide(maker::HomePage()));
    // The ordinary resizable frame with the system menu, no minimise or maximise button.
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window->Handle(), GWL_STYLE));
    // The style flags are tested one at a time: a thick frame for resizing, a system menu for the
    // close box, and neither a minimise nor a maximise box.
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

TEST_F(MainWindow, EachLanguageWritesItsColumnAndKeepsWhatWasTyped) {
    ::SetWindowTextW(window->Edit1, L"C:\\video\\movie.avi");
    ::SetWindowTextW(window->Edit4, L"1400");
    ::SetWindowTextW(window->Edit2, L"D:\\video\\movie.avi.3h0");
    ::SetWindowTextW(window->Edit3, L"E:\\out\\movie.avi");
    // The join page is made active here, so the loop can check that a language change leaves the
    // active page as it was.
    window->SetActivePage(1);
    // Chinese, English again, and the language already in force once more.
    for (const Language& language : {Chinese, English, English, Chinese}) {
        use(language);
        const texts::TextColumn& column = language.column;
        SCOPED_TRACE(column.LangCode);
        // The code read back must be the column's own code, e.g. EN in the English column, as the
        // start-up test also expects.
        EXPECT_EQ(window->LangCode(), column.LangCode);
        EXPECT_EQ(textOf(window->Handle()), Wide(column.MainCaption));
        EXPECT_EQ(window->MenuBarCaption(0), Wide(column.O1));
        EXPECT_EQ(window->MenuCaption(TMainf::E1), Wide(column.E1));
        EXPECT_EQ(tabText(window->PageControl1, 0), Wide(column.TabSheet1));
        EXPECT_EQ(tabText(window->PageControl1, 1), Wide(column.TabSheet2));
        EXPECT_EQ(textOf(window->Label1), Wide(column.Label1));
        EXPECT_EQ(textOf(window->Label2), Wide(column.Label2));
        EXPECT_EQ(textOf(window->Label3), Wide(column.Label3));
        EXPECT_EQ(textOf(window->Label4), Wide(column.Label4));
        // Each button is paired with the column's hint for it, so every hint is checked twice:
        // once through HintOf and once as the button's own window text.
        const std::pair<HWND, const char*> hints[] = {
            {window->SpeedButton1, column.SpeedButton1Hint},
            {window->SpeedButton2, column.SpeedButton2Hint},
            {window->SpeedButton3, column.SpeedButton3Hint},
            {window->SpeedButton4, column.SpeedButton4Hint},
            {window->SpeedButton5, column.SpeedButton5Hint}};
        for (const auto& [button, hint] : hints) {
            EXPECT_EQ(window->HintOf(button), Wide(hint));
            EXPECT_EQ(textOf(button), Wide(hint)) << "the name a screen reader gives it";
        }
        EXPECT_EQ(window->AllFilesFilter(), column.AllFilesFilter);
        EXPECT_EQ(window->FirstPieceFilter(), column.FirstPieceFilter);
        EXPECT_EQ(window->MenuBarCaption(2), Wide(column.Help1));
        EXPECT_EQ(window->MenuCaption(TMainf::About1), Wide(column.About1));
        EXPECT_EQ(window->MenuCaption(TMainf::Contents1), Wide(column.Contents1));
        EXPECT_EQ(window->MenuCaption(TMainf::Feedback1), Wide(column.Feedback1));
        EXPECT_EQ(window->MenuCaption(TMainf::HomePage1), Wide(column.HomePage1));
        // Neither language touches these.
        EXPECT_EQ(window->MenuBarCaption(1), L"&Language");
        EXPECT_EQ(window->MenuCaption(TMainf::English1), L"&English");
        EXPECT_EQ(window->MenuCaption(TMainf::S1), L"\u7b80\u4f53\u4e2d\u6587(&S)");
        EXPECT_EQ(textOf(window->Label10), L"KB");
        EXPECT_EQ(statusText(window->StatusBar1, 1), Wide(maker::HomePage()));
        // Nor what the user typed, nor the page.
        EXPECT_EQ(textOf(window->Edit1), L"C:\\video\\movie.avi");
        EXPECT_EQ(textOf(window->Edit4), L"1400");
        EXPECT_EQ(textOf(window->Edit2), L"D:\\video\\movie.avi.3h0");
        EXPECT_EQ(textOf(window->Edit3), L"E:\\out\\movie.avi");
        EXPECT_EQ(window->ActivePage(), 1);
    }
}

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
    ASSERT_EQ(window->Scale().dpi, 96) << "the layout's pixels are those of 96 dpi";
    RECT client{};
    ::GetClientRect(window->Handle(), &client);
    // The client area is 307 by 177. Panel1 fills the top 158 pixels, and the status bar fills the
    // 19 below it, from 158 to 177, as the table repeats.
    EXPECT_EQ(client.right, 307);
    EXPECT_EQ(client.bottom, 158 + 19);
    // One row per control: its name for the failure message, a pointer to the TMainf member that
    // holds its handle, and the rectangle expected in its parent's client coordinates.
    struct Expected {
        const char* name;
        HWND TMainf::*control;
        RECT place; // left, top, right, bottom
    };
    // Edit1 and Edit2 share a rectangle, and so do SpeedButton1 and SpeedButton3, because each
    // pair sits at the same place on a different page. For example, Edit1 spans 16 to 257, which
    // is 241 pixels wide and 20 high.
    const Expected table[] = {
        {"Panel1", &TMainf::Panel1, {0, 0, 307, 158}},
        {"PageControl1", &TMainf::PageControl1, {7, 7, 300, 151}},
        {"StatusBar1", &TMainf::StatusBar1, {0, 158, 307, 177}},
        {"Edit1", &TMainf::Edit1, {16, 27, 257, 47}},
        {"SpeedButton1", &TMainf::SpeedButton1, {259, 25, 282, 47}},
        {"Edit4", &TMainf::Edit4, {16, 69, 113, 89}},
        {"SpeedButton2", &TMainf::SpeedButton2, {136, 67, 159, 89}},
        {"Edit2", &TMainf::Edit2, {16, 27, 257, 47}},
        {"SpeedButton3", &TMainf::SpeedButton3, {259, 25, 282, 47}},
        {"Edit3", &TMainf::Edit3, {16, 67, 257, 87}},
        {"SpeedButton4", &TMainf::SpeedButton4, {258, 65, 281, 87}},
        {"SpeedButton5", &TMainf::SpeedButton5, {104, 91, 159, 113}},
    };
    for (const Expected& expected : table) {
        const RECT place = placeOf(window.get()->*expected.control);
        EXPECT_EQ(place.left, expected.place.left) << expected.name;
        EXPECT_EQ(place.top, expected.place.top) << expected.name;
        EXPECT_EQ(place.right, expected.place.right) << expected.name;
        EXPECT_EQ(place.bottom, expected.place.bottom) << expected.name;
    }
    // Labels stand at their places and take the width of their text, in either language.
    struct Label {
        HWND TMainf::*control;
        POINT at;
    };
    // Label1 and Label3 share a position, each on its own page. Only left and top are fixed here,
    // because a label's width follows its text.
    const Label labels[] = {{&TMainf::Label1, {16, 11}},
                            {&TMainf::Label2, {16, 54}},
                            {&TMainf::Label3, {16, 11}},
                            {&TMainf::Label4, {16, 51}},
                            {&TMainf::Label10, {120, 73}}};
    for (const Language& language : {English, Chinese}) {
        use(language);
        for (const Label& label : labels) {
            HWND control = window.get()->*label.control;
            const RECT place = placeOf(control);
            EXPECT_EQ(place.left, label.at.x);
            EXPECT_EQ(place.top, label.at.y);
            // The extent is measured in a DC of the label itself with the label's own font
            // selected. The compared width is therefore what that font gives the current caption
            // in either language. The old object is put back before the DC is released.
            HDC dc = ::GetDC(control);
            HGDIOBJ old = ::SelectObject(
                dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
            SIZE extent{};
            const std::wstring text = textOf(control);
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            ::SelectObject(dc, old);
            ::ReleaseDC(control, dc);
            EXPECT_EQ(place.right - place.left, extent.cx) << textOf(control);
        }
    }
    // The pages fill the tab control's display area; the tabs are 66 pixels wide.
    RECT tab{};
    ::SendMessageW(window->PageControl1, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(tab.right - tab.left, 66);
    // SB_GETPARTS with room for 2 returns the number of parts and fills in each part's right edge.
    // The hint part ends at x = 136.
    int parts[2] = {};
    ASSERT_EQ(::SendMessageW(window->StatusBar1, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(parts)),
              2);
    EXPECT_EQ(parts[0], 136);
    EXPECT_EQ(parts[1], -1) << "the last panel runs to the bar's right end";
    // The fields' font: 宋体 of the GB2312 character set, 12 pixels high.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window->Edit1, WM_GETFONT, 0, 0)),
                 sizeof font, &font);
    // A negative lfHeight is a character height in pixels, without internal leading. The face name
    // is compared as wide text with the escaped characters.
    EXPECT_STREQ(font.lfFaceName, L"\u5b8b\u4f53");
    EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(font.lfHeight, -12);
    // Centred on the desktop when first shown.
    RECT frame{}, desktop{};
    ::GetWindowRect(window->Handle(), &frame);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    // Comparing sums avoids halving: left plus right is twice the centre, for the frame and for
    // the work area alike. A difference of 1 allows for an odd difference in widths, which leaves
    // the two centres half a pixel apart.
    EXPECT_LE(std::abs((frame.left + frame.right) - (desktop.left + desktop.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (desktop.top + desktop.bottom)), 1);
}

// The layout is kept once, in the .ui file the Qt window is built from (copied beside this
// program): each of its places is where the Win32 window puts the control of that name.
TEST_F(MainWindow, EveryControlStandsWhereTheQtLayoutFilePutsIt) {
    // The layout file is read from beside the test program. places holds each named geometry the
    // reader understood, and geometries counts every geometry in the file. The two counts must
    // match before the places are compared.
    const win_testing::UiLayout layout = win_testing::LayoutBesideThisProgram("Mainf.ui");
    ASSERT_FALSE(layout.places.empty());
    ASSERT_EQ(static_cast<int>(layout.places.size()), layout.geometries)
        << "a geometry of the file that this test does not read";
    // Labels take the width of their text: only their position is the file's.
    struct Control {
        const char* name;
        HWND TMainf::*control;
        bool sizedByText;
    };
    // The names are those of the layout file. An entry marked as sized by its text is a label, so
    // only its left and top are compared.
    const Control controls[] = {
        {"Label1", &TMainf::Label1, true},
        {"Edit1", &TMainf::Edit1, false},
        {"SpeedButton1", &TMainf::SpeedButton1, false},
        {"Label2", &TMainf::Label2, true},
        {"Edit4", &TMainf::Edit4, false},
        {"Label10", &TMainf::Label10, true},
        {"SpeedButton2", &TMainf::SpeedButton2, false},
        {"Label3", &TMainf::Label3, true},
        {"Edit2", &TMainf::Edit2, false},
        {"SpeedButton3", &TMainf::SpeedButton3, false},
        {"Label4", &TMainf::Label4, true},
        {"Edit3", &TMainf::Edit3, false},
        {"SpeedButton4", &TMainf::SpeedButton4, false},
        {"SpeedButton5", &TMainf::SpeedButton5, false},
    };
    // Layout values are in 96-dpi pixels and go through dpi.px, so the comparison holds at
    // whatever dpi the window runs.
    const win32_ui::Dpi& dpi = window->Scale();
    for (const win_testing::UiPlace& place : layout.places) {
        SCOPED_TRACE(place.name);
        if (place.name == "Mainf") { // the form: as wide as the window's client area
            RECT client{};
            ::GetClientRect(window->Handle(), &client);
            EXPECT_EQ(client.right, dpi.px(place.width));
            continue;
        }
        // A place with no control of that name is a failure, but the loop goes on, so one run
        // reports every unmatched name.
        const auto control =
            std::find_if(std::begin(controls), std::end(controls),
                         [&](const Control& each) { return each.name == place.name; });
        if (control == std::end(controls)) {
            ADD_FAILURE() << "the file places a control the Win32 window does not have";
            continue;
        }
        const RECT at = placeOf(window.get()->*control->control);
        EXPECT_EQ(at.left, dpi.px(place.x));
        EXPECT_EQ(at.top, dpi.px(place.y));
        // Right and bottom come from x + width and y + height in layout units, scaled after
        // adding. For example, Edit1 at x 16 with width 241 gives a right edge of dpi.px(257).
        if (!control->sizedByText) {
            EXPECT_EQ(at.right, dpi.px(place.x + place.width));
            EXPECT_EQ(at.bottom, dpi.px(place.y + place.height));
        }
    }
}

TEST_F(MainWindow, TheStatusBarNamesTheButtonUnderThePointer) {
    // The move is delivered to the split button at its centre, and the first hint is expected in
    // English.
    win_driving::MoveMouse(window->SpeedButton2, centreOf(window->SpeedButton2));
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"Start Cutting");
    // After cn(), with the pointer still on the button, the hint is expected in Chinese without
    // any further move.
    window->cn();
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"\u5f00\u59cb\u5206\u5272");
    // Off the button (the system tells it so), nothing.
    ::SendMessageW(window->SpeedButton2, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"");
    // Over a field, which has no hint, part 0 stays empty.
    win_driving::MoveMouse(window->Edit1, centreOf(window->Edit1));
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"");
    // On the join page, SpeedButton4's hint is expected from the Chinese column, since cn() is
    // still in force.
    window->SetActivePage(1);
    win_driving::MoveMouse(window->SpeedButton4, centreOf(window->SpeedButton4));
    EXPECT_EQ(statusText(window->StatusBar1, 0), Wide(texts::Chinese().SpeedButton4Hint));
}

// The system tells a button the pointer left when it finds the pointer elsewhere: after a quick
// move onto another button that one's move can come first.
TEST_F(MainWindow, ALateLeaveOfOneButtonKeepsTheHintOfTheNext) {
    window->SetActivePage(1);
    win_driving::MoveMouse(window->SpeedButton3, centreOf(window->SpeedButton3));
    win_driving::MoveMouse(window->SpeedButton4, centreOf(window->SpeedButton4));
    ::SendMessageW(window->SpeedButton3, WM_MOUSELEAVE, 0, 0);
    // The late leave of SpeedButton3 must not clear the hint that the move onto SpeedButton4 put
    // there. Save as is SpeedButton4's English hint.
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"Save as");
    ::SendMessageW(window->SpeedButton4, WM_MOUSELEAVE, 0, 0);
    // Only the leave of the button whose hint is shown clears the part.
    EXPECT_EQ(statusText(window->StatusBar1, 0), L"");
}

TEST_F(MainWindow, SplitsAndJoinsThroughTheButtonsInEitherLanguage) {
    for (const Language& language : {English, Chinese}) {
        use(language);
        const texts::TextColumn& column = language.column;
        SCOPED_TRACE(column.LangCode);
        // The language code in the file name keeps the two runs' files apart in the one temporary
        // folder.
        const std::string name = std::string("movie-") + column.LangCode + ".avi";
        // 2500 bytes at a size of 1 make three pieces, since PieceSize reads 1024: 1024 + 1024 +
        // 452, named .3h0 to .3h2 as checked below.
        const std::string path = source(name, 2500);
        window->SetActivePage(0);
        setText(window->Edit1, path);
        ::SetWindowTextW(window->Edit4, L"1");
        const MessageBoxSeen split = clickAndAnswer(window->SpeedButton2);
        EXPECT_EQ(split.text, Wide(column.MsgSplitDone));
        EXPECT_EQ(split.title, applicationTitle());
        // The success box must carry the application's title, no icon and a single OK button.
        EXPECT_FALSE(split.icon);
        EXPECT_EQ(split.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(window->PieceSize, 1024);
        for (const char* piece : {".3h0", ".3h1", ".3h2"})
            EXPECT_TRUE(win_testing::Exists(path + piece)) << piece;

        window->SetActivePage(1);
        // The join takes the first piece and writes to an output apart from the source, so the new
        // file's bytes can be compared with the source's.
        setText(window->Edit2, path + ".3h0");
        setText(window->Edit3, folder / ("joined-" + name));
        const MessageBoxSeen join = clickAndAnswer(window->SpeedButton5);
        EXPECT_EQ(join.text, Wide(column.MsgJoinDone));
        EXPECT_EQ(win_testing::ReadBytes(folder / ("joined-" + name)),
                  win_testing::ReadBytes(path));
        EXPECT_EQ(textOf(window->Edit2), L"") << "emptied after a join";
        EXPECT_EQ(textOf(window->Edit3), L"");
    }
}

TEST_F(MainWindow, AJoinRebuildsALostAndADamagedPieceFromTheRecoveryFilesInEitherLanguage) {
    for (const Language& language : {English, Chinese}) {
        use(language);
        const texts::TextColumn& column = language.column;
        SCOPED_TRACE(column.LangCode);
        const std::string name = std::string("rebuilt-") + column.LangCode + ".bin";
        const std::string path = source(name, 50000);
        const std::string bytes = win_testing::ReadBytes(path);
        // The set is made by the engine directly, with two recovery pieces. Then the source is
        // deleted, one piece is deleted and one bit of another is changed, so the join has two
        // pieces to rebuild.
        engine::SplitOptions options;
        options.recoveryPieces = 2;
        ASSERT_EQ(engine::SplitFile(path, "8", options).outcome, engine::SplitOutcome::SplitDone);
        ASSERT_TRUE(::DeleteFileW(win_testing::WideName(path).c_str()));
        ASSERT_TRUE(::DeleteFileW(win_testing::WideName(path + ".3h1").c_str()));
        // Flips the lowest bit of byte 100 of .3h3. The file keeps its size but its content
        // changes.
        std::string damaged = win_testing::ReadBytes(path + ".3h3");
        damaged[100] = static_cast<char>(damaged[100] ^ 1);
        win_testing::WriteBytes(path + ".3h3", damaged);

        window->SetActivePage(1);
        setText(window->Edit2, path + ".3h0");
        setText(window->Edit3, path);
        const MessageBoxSeen join = clickAndAnswer(window->SpeedButton5);
        // The expected text is the column's rebuilt message, filled with the argument 2: one for
        // the lost piece and one for the damaged piece.
        EXPECT_EQ(join.text, Wide(texts::Plain({column.MsgJoinDoneRebuilt, {{"2"}}})));
        EXPECT_EQ(win_testing::ReadBytes(path), bytes);
        // The set is left as it was: the lost piece stays lost, the damaged one damaged.
        EXPECT_FALSE(win_testing::Exists(path + ".3h1"));
        EXPECT_EQ(win_testing::ReadBytes(path + ".3h3"), damaged);
    }
}

TEST_F(MainWindow, RefusesWhatCannotBeDoneWithTheTablesMessageAndItsFocus) {
    const std::string existing = source("movie.avi", 3000);
    // A three-byte file that exists as a first piece, for the case with no output. With movie.avi,
    // it is one of the only two names the folder may hold at the end.
    win_testing::WriteBytes(folder / "set.avi.3h0", "abc");
    struct Case {
        const char* what;
        int page;
        std::vector<std::pair<HWND TMainf::*, std::wstring>> fields;
        HWND TMainf::*button;
        const char* texts::TextColumn::*message; // nullptr: the refusal of the name
        HWND TMainf::*focus;                     // nullptr: not looked at
    };
    // Each case fills the fields of one page, presses that page's action button and names the
    // message the refusal must show. In the large-piece case, 1953125 × 1024 gives the
    // 2,000,000,000 bytes of its name.
    const Case cases[] = {
        {"no file to split",
         0,
         {{&TMainf::Edit1, L""}, {&TMainf::Edit4, L"1"}},
         &TMainf::SpeedButton2,
         &texts::TextColumn::MsgNoSplitFile,
         &TMainf::Edit1},
        {"no size",
         0,
         {{&TMainf::Edit1, wide(existing)}, {&TMainf::Edit4, L""}},
         &TMainf::SpeedButton2,
         &texts::TextColumn::MsgNoSplitSize,
         &TMainf::Edit4},
        {"a source that is not there",
         0,
         {{&TMainf::Edit1, wide(folder / "none.avi")}, {&TMainf::Edit4, L"1"}},
         &TMainf::SpeedButton2,
         &texts::TextColumn::MsgSplitOpenError,
         nullptr},
        {"pieces of 2,000,000,000 bytes",
         0,
         {{&TMainf::Edit1, wide(existing)}, {&TMainf::Edit4, L"1953125"}},
         &TMainf::SpeedButton2,
         &texts::TextColumn::MsgPieceTooLarge,
         nullptr},
        {"a name outside the ANSI code page that is not there",
         0,
         {{&TMainf::Edit1, wide(folder / "\xE4\xB8\xAD.avi")}, {&TMainf::Edit4, L"1"}},
         &TMainf::SpeedButton2,
         &texts::TextColumn::MsgSplitOpenError,
         nullptr},
        {"a name with a lone surrogate",
         0,
         {{&TMainf::Edit1, L"C:\\a\xD800.avi"}, {&TMainf::Edit4, L"1"}},
         &TMainf::SpeedButton2,
         nullptr,
         nullptr},
        {"no file to join",
         1,
         {{&TMainf::Edit2, L""}, {&TMainf::Edit3, wide(folder / "out.avi")}},
         &TMainf::SpeedButton5,
         &texts::TextColumn::MsgNoJoinFile,
         nullptr},
        {"a first piece that is not there",
         1,
         {{&TMainf::Edit2, wide(folder / "none.avi")}, {&TMainf::Edit3, wide(folder / "o.avi")}},
         &TMainf::SpeedButton5,
         &texts::TextColumn::MsgJoinFileMissing,
         nullptr},
        {"no output",
         1,
         {{&TMainf::Edit2, wide(folder / "set.avi.3h0")}, {&TMainf::Edit3, L""}},
         &TMainf::SpeedButton5,
         &texts::TextColumn::MsgNoOutputFolder,
         nullptr},
    };
    for (const Language& language : {English, Chinese}) {
        use(language);
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.what) + " " + language.column.LangCode);
            window->SetActivePage(each.page);
            for (const auto& [field, text] : each.fields)
                ::SetWindowTextW(window.get()->*field, text.c_str());
            ::SetFocus(window->SpeedButton1);
            // Focus was first put on SpeedButton1, away from every field. A case that names a
            // focus therefore shows that the window moved focus to the field at fault.
            const MessageBoxSeen seen = clickAndAnswer(window.get()->*each.button);
            // A null message pointer marks the lone-surrogate case. Its text is built as the
            // window builds a refusal, with the half surrogate shown as U+FFFD (given here in
            // UTF-8) and Unicode named as the set.
            const std::string expected =
                each.message
                    ? language.column.*each.message
                    : texts::Plain(texts::RefusalOfName(language.column,
                                                        texts::NameRefusal::NotInCodeSet,
                                                        "C:\\a\xEF\xBF\xBD.avi", "Unicode"));
            EXPECT_EQ(seen.text, Wide(expected));
            EXPECT_FALSE(seen.icon);
            if (each.focus) {
                EXPECT_EQ(::GetFocus(), window.get()->*each.focus);
            }
        }
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"movie.avi", "set.avi.3h0"}))
        << "nothing written by a refused action";
}

// Half of a surrogate pair, pasted from elsewhere, is no character: no name is made of it (made
// U+FFFD, it would name another file).
TEST_F(MainWindow, ALoneSurrogateInAFieldIsRefusedAsNoText) {
    ::SetWindowTextW(window->Edit1, L"C:\\a\xD800.avi");
    ::SetWindowTextW(window->Edit4, L"1");
    EXPECT_EQ(clickAndAnswer(window->SpeedButton2).text,
              L"The name C:\\a\xFFFD.avi has characters that this system's character set "
              L"(Unicode) cannot hold.");
}

TEST_F(MainWindow, ASizeThatIsNoNumberIsShownInTheErrorBoxAndTheWindowGoesOn) {
    setText(window->Edit1, source("movie.avi", 3000));
    ::SetWindowTextW(window->Edit4, L"abc");
    const MessageBoxSeen seen = clickAndAnswer(window->SpeedButton2);
    // Unlike the refusals, this box has an icon. Its text is the float conversion's error for the
    // field's text.
    EXPECT_TRUE(seen.icon);
    EXPECT_EQ(seen.title, applicationTitle());
    EXPECT_EQ(seen.text, L"'abc' is not a valid floating point value.");
    // Usable afterwards: the next split runs.
    ::SetWindowTextW(window->Edit4, L"1");
    // Success! is the English split-done text. It is seen on a second click with a valid size,
    // after the error box.
    EXPECT_EQ(clickAndAnswer(window->SpeedButton2).text, L"Success!");
}

TEST_F(MainWindow, EnterInTheLastFieldOfAPageStartsItsActionAndSpaceOrEnterPressesAButton) {
    ::SetWindowTextW(window->Edit1, L"");
    ::SetWindowTextW(window->Edit2, L"");
    struct Case {
        int page;
        HWND TMainf::*focus;
        UINT key;
        const wchar_t* message;
    };
    // The expected texts are compared exactly as the English column holds them. Each pairs a page,
    // the control with focus, a key, and the refusal that key must lead to.
    const Case cases[] = {
        {0, &TMainf::Edit4, VK_RETURN, L"File name cann't empety!"},
        {0, &TMainf::SpeedButton2, VK_SPACE, L"File name cann't empety!"},
        {0, &TMainf::SpeedButton2, VK_RETURN, L"File name cann't empety!"},
        {1, &TMainf::Edit3, VK_RETURN, L"Please Select the file!"},
        {1, &TMainf::SpeedButton5, VK_SPACE, L"Please Select the file!"},
    };
    for (const Case& each : cases) {
        window->SetActivePage(each.page);
        HWND focus = window.get()->*each.focus;
        ::SetFocus(focus);
        Answer box(IDOK);
        // The key press is posted, not sent, so it travels through the message loop as typing
        // does. The pump then runs until the box is answered or its limit of 15000 runs out.
        win_driving::PostKeyPress(focus, each.key);
        win_driving::PumpUntil([&] { return box.answered(); }, 15000);
        EXPECT_EQ(box.seen().text, each.message) << textOf(focus) << " " << each.key;
    }
}

// A speed button pressed by the mouse leaves the keyboard where it was.
TEST_F(MainWindow, AClickOnASpeedButtonLeavesTheFocusInTheField) {
    window->SetActivePage(1);
    ::SetWindowTextW(window->Edit2, L"");
    ::SetFocus(window->Edit3);
    Answer box(IDOK);
    // A mouse click at the button's centre, where other tests send BM_CLICK, so that the focus
    // handling of a real press is reached.
    win_driving::Click(window->SpeedButton5, centreOf(window->SpeedButton5));
    win_driving::PumpUntil([&] { return box.answered(); }, 15000);
    EXPECT_EQ(box.seen().text, L"Please Select the file!");
    // A further pump lets any focus change queued by the click take effect before the focus is
    // read.
    win_driving::Pump(50);
    EXPECT_EQ(::GetFocus(), window->Edit3);
}

TEST_F(MainWindow, TabGoesThroughTheFieldsAndButtonsOfThePageInOrder) {
    // The last entry repeats the first, so the order must wrap from the page's last control back
    // to its first. The labels are skipped by the tab walk.
    const std::vector<HWND> split = {window->Edit1, window->SpeedButton1, window->Edit4,
                                     window->SpeedButton2, window->Edit1};
    for (std::size_t i = 0; i + 1 < split.size(); ++i)
        EXPECT_EQ(::GetNextDlgTabItem(window->Handle(), split[i], FALSE), split[i + 1]) << i;
    window->SetActivePage(1);
    const std::vector<HWND> join = {window->Edit2,        window->SpeedButton3, window->Edit3,
                                    window->SpeedButton4, window->SpeedButton5, window->Edit2};
    for (std::size_t i = 0; i + 1 < join.size(); ++i)
        EXPECT_EQ(::GetNextDlgTabItem(window->Handle(), join[i], FALSE), join[i + 1]) << i;
}

// The file-open dialog: the name typed into its name field and confirmed, or cancelled.
struct FileDialogSeen {
    std::wstring filter;               // the file-type box's choice
    std::vector<std::wstring> filters; // all it offers
};
// Returns a step for WhileModal that finds the open dialog, records its file-type choices, types
// path into its name field and presses OK or Cancel. seen is captured by reference and must
// outlive the step; path is copied. While no dialog is found, the step returns false.
WhileModal pickInFileDialog(FileDialogSeen& seen, const std::wstring& path, bool confirm) {
    return WhileModal([&seen, path, confirm] {
        HWND dialog = win_driving::FindDialog();
        if (!dialog)
            return false;
        // cmb1 is the file-type combo box of the common dialog. Its text is the choice in force
        // when the dialog opened.
        HWND types = ::GetDlgItem(dialog, cmb1);
        seen.filter = textOf(types);
        const auto count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // Each entry's length plus one for the null terminator. CB_GETLBTEXT returns the
            // number of characters copied, which then trims the string.
            std::wstring text(
                static_cast<std::size_t>(::SendMessageW(types, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                ::SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            seen.filters.push_back(text);
        }
        // The newer dialog's name field is the combo box cmb13. Where it is absent, the edit
        // control edt1 is used instead.
        HWND name = ::GetDlgItem(dialog, cmb13);
        if (!name)
            name = ::GetDlgItem(dialog, edt1);
        ::SetWindowTextW(name, path.c_str());
        win_driving::PressButton(dialog, confirm ? IDOK : IDCANCEL);
        return true;
    });
}

TEST_F(MainWindow, TheFilePickersFillTheFieldsAndMoveTheWorkingFolder) {
    // A source with two pieces beside it, so the join picker later has a set to recognise.
    const std::string movie = source("movie.avi", 10);
    win_testing::WriteBytes(folder / "movie.avi.3h0", "a");
    win_testing::WriteBytes(folder / "movie.avi.3h1", "b");
    {
        FileDialogSeen seen;
        WhileModal dialog = pickInFileDialog(seen, wide(movie), true);
        ::SendMessageW(window->SpeedButton1, BM_CLICK, 0, 0);
        ASSERT_TRUE(dialog.done());
        EXPECT_EQ(seen.filter, L"Any File(*.*)");
        EXPECT_EQ(textOf(window->Edit1), wide(movie));
        EXPECT_EQ(currentFolder(), wide(folder.path())) << "the help command looks there";
    }
    {
        // A cancelled pick changes nothing.
        FileDialogSeen seen;
        WhileModal dialog = pickInFileDialog(seen, L"C:\\elsewhere.avi", false);
        ::SendMessageW(window->SpeedButton1, BM_CLICK, 0, 0);
        ASSERT_TRUE(dialog.done());
        EXPECT_EQ(textOf(window->Edit1), wide(movie));
    }
    // After cn(), the join picker's filters and choice are expected in the Chinese column's texts.
    // en() later switches back for the English list.
    window->cn();
    window->SetActivePage(1);
    {
        // Any piece picked stands for its set: the first piece, and the output beside it.
        FileDialogSeen seen;
        WhileModal dialog = pickInFileDialog(seen, wide(folder / "movie.avi.3h1"), true);
        ::SendMessageW(window->SpeedButton3, BM_CLICK, 0, 0);
        ASSERT_TRUE(dialog.done());
        EXPECT_EQ(seen.filter, L"\u5408\u5e76\u7684\u6587\u4ef6(*.3h0)");
        // After the specified filters, other tools' numbered volumes and every file.
        EXPECT_EQ(seen.filters, (std::vector<std::wstring>{L"\u5408\u5e76\u7684\u6587\u4ef6(*.3h0)",
                                                           L"\u6240\u6709\u5206\u5757(*.3h*)",
                                                           L"\u7f16\u53f7\u5206\u5377(*.001)",
                                                           L"\u6240\u6709\u6587\u4ef6(*.*)"}));
        EXPECT_EQ(textOf(window->Edit2), wide(folder / "movie.avi.3h0"));
        EXPECT_EQ(textOf(window->Edit3), wide(movie));
    }
    window->en();
    {
        // A volume of another tool, picked: the set from its first volume.
        win_testing::WriteBytes(folder / "photos.7z.001", "a");
        win_testing::WriteBytes(folder / "photos.7z.002", "b");
        FileDialogSeen seen;
        WhileModal dialog = pickInFileDialog(seen, wide(folder / "photos.7z.002"), true);
        ::SendMessageW(window->SpeedButton3, BM_CLICK, 0, 0);
        ASSERT_TRUE(dialog.done());
        EXPECT_EQ(seen.filters,
                  (std::vector<std::wstring>{L"First Join file(*.3h0)", L"All pieces (*.3h*)",
                                             L"Numbered volumes (*.001)", L"All files (*.*)"}));
        EXPECT_EQ(textOf(window->Edit2), wide(folder / "photos.7z.001"));
        EXPECT_EQ(textOf(window->Edit3), wide(folder / "photos.7z"));
    }
}

// A file in a folder too long for the dialog to open at (a "\\?\" name, or any under Wine):
// both pickers open where they were last, and still pick.
TEST_F(MainWindow, AFileInAFolderBeyondWhatTheDialogTakesStillOpensThePickers) {
    // Three folder-name lengths near 256 and beyond. Each uses its own letter, the one length % 26
    // places after 'a', so the runs' folders never meet: 257 gives x, 258 gives y and 300 gives o.
    for (const std::size_t length : {std::size_t{257}, std::size_t{258}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        // Folders of 60 characters, the last one making up the length.
        std::wstring deep = wide(folder.path());
        while (deep.size() < length) {
            // The one subtracted leaves room for the backslash, so the last folder ends exactly at
            // the target length. For example, at 250 characters with a target of 257, part is 6
            // and the new path is 257 long.
            const std::size_t part = std::min<std::size_t>(60, length - deep.size() - 1);
            deep += L"\\" + std::wstring(part, static_cast<wchar_t>(L'a' + length % 26));
            ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr)) << deep.size();
        }
        ASSERT_EQ(deep.size(), length);
        const std::wstring file = deep + L"\\f.avi.3h0";
        // Creates an empty first piece inside the deep folder, using the wide name. CREATE_ALWAYS
        // replaces any file left from before.
        const HANDLE created =
            ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(created, INVALID_HANDLE_VALUE);
        ::CloseHandle(created);
        const std::string movie = source("movie.avi", 10);
        window->SetActivePage(0);
        ::SetWindowTextW(window->Edit1, file.c_str());
        // The field holds the deep file when each picker opens. A pick must still fill the field,
        // and a cancel must leave the deep name in place.
        FileDialogSeen seen;
        {
            WhileModal dialog = pickInFileDialog(seen, wide(movie), true);
            ::SendMessageW(window->SpeedButton1, BM_CLICK, 0, 0);
            ASSERT_TRUE(dialog.done());
        }
        EXPECT_EQ(textOf(window->Edit1), wide(movie));
        window->SetActivePage(1);
        ::SetWindowTextW(window->Edit2, file.c_str());
        {
            WhileModal dialog = pickInFileDialog(seen, L"C:\\elsewhere.avi", false);
            ::SendMessageW(window->SpeedButton3, BM_CLICK, 0, 0);
            ASSERT_TRUE(dialog.done());
        }
        EXPECT_EQ(textOf(window->Edit2), file) << "a cancelled pick changes nothing";
    }
}

// The folder chooser: what it asks, then `folder` chosen, or cancelled; with `typed`, that path
// typed into its field before OK instead.
struct FolderChooserSeen {
    std::wstring instruction;
    bool pathField = false;       // a field to type a path in
    std::wstring newFolderButton; // the New Folder button's caption, empty when there is none
};
// The shell's own control ids of the chooser (the same in Windows and Wine).
constexpr int ChooserInstruction = 0x3742, ChooserPathField = 0x3745, ChooserNewFolder = 0x3746;
// Builds the step that reads the chooser and then answers it. seen is captured by reference and
// the strings by value. When confirm is false, the dialog is cancelled after the reads and any
// typing.
WhileModal chooseFolder(FolderChooserSeen& seen, const std::wstring& folder, bool confirm,
                        const std::wstring& typed = {}) {
    return WhileModal([&seen, folder, confirm, typed] {
        HWND dialog = win_driving::FindDialog();
        if (!dialog)
            return false;
        seen.instruction = textOf(::GetDlgItem(dialog, ChooserInstruction));
        HWND field = ::GetDlgItem(dialog, ChooserPathField);
        // The path field counts only when it is an Edit control and visible; a hidden field is
        // treated as none.
        seen.pathField =
            field && win_driving::ClassOf(field) == L"Edit" && ::IsWindowVisible(field);
        if (HWND button = ::GetDlgItem(dialog, ChooserNewFolder);
            button && ::IsWindowVisible(button))
            seen.newFolderButton = textOf(button);
        // Wine's chooser now and then cannot find a folder just made in its tree (it answers
        // FALSE; the item it read differs from the one the path gives): the folder is typed into
        // the field then, as a user would, and is chosen all the same.
        bool selected = false;
        // Up to five tries, 20 ms apart. The comma expression sleeps and then yields false, so the
        // loop goes on; a nonzero answer from BFFM_SETSELECTIONW ends it.
        for (int attempt = 0; attempt < 5 && !selected; ++attempt)
            selected = ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                                      reinterpret_cast<LPARAM>(folder.c_str())) != 0 ||
                       (::Sleep(20), false);
        // typed wins when it is given. With nothing typed, the folder is typed only when selecting
        // it failed. An empty text types nothing, which leaves the field as the chooser set it.
        const std::wstring text = typed.empty() && !selected ? folder : typed;
        if (!text.empty() && field)
            ::SetWindowTextW(field, text.c_str());
        win_driving::PressButton(dialog, confirm ? IDOK : IDCANCEL);
        return true;
    });
}

// The chooser of today's shell: a New Folder button and a path typed, the instruction above
// the tree, opening at the output's folder.
TEST_F(MainWindow, TheFolderChooserTakesATypedPathAndHasANewFolderButton) {
    window->SetActivePage(1);
    // Both folders exist. The step selects out but types typed, so the result naming typed shows
    // that the field's path overrides the tree's selection.
    const std::string out = folder / "out", typed = folder / "typed";
    ASSERT_TRUE(win_testing::MakeFolder(out));
    ASSERT_TRUE(win_testing::MakeFolder(typed));
    ::SetWindowTextW(window->Edit2, L"D:\\video\\movie.avi.3h0");
    FolderChooserSeen seen;
    WhileModal chooser = chooseFolder(seen, wide(out), true, wide(typed));
    ::SendMessageW(window->SpeedButton4, BM_CLICK, 0, 0);
    ASSERT_TRUE(chooser.done());
    EXPECT_EQ(seen.instruction, L"Save as");
    EXPECT_TRUE(seen.pathField);
    EXPECT_FALSE(seen.newFolderButton.empty());
    // The first piece's name without .3h0, which is movie.avi, is put in the chosen folder.
    EXPECT_EQ(textOf(window->Edit3), wide(typed) + L"\\movie.avi");
}

TEST_F(MainWindow, TheFolderChooserPutsTheFirstPiecesNameInTheChosenFolder) {
    window->SetActivePage(1);
    const std::string out = folder / "out";
    win_testing::MakeFolder(out);
    struct Case {
        std::wstring firstPiece, folder, output;
    };
    // In the second case the folder already ends in a backslash, and the expected output has two.
    // An empty first piece gives the folder and a backslash with no name.
    const Case cases[] = {
        {L"D:\\video\\movie.avi.3h0", wide(out), wide(out) + L"\\movie.avi"},
        {L"D:\\video\\movie.avi.3h0", L"C:\\", L"C:\\\\movie.avi"},
        {L"", wide(out), wide(out) + L"\\"},
    };
    for (const Case& each : cases) {
        ::SetWindowTextW(window->Edit2, each.firstPiece.c_str());
        FolderChooserSeen seen;
        WhileModal chooser = chooseFolder(seen, each.folder, true);
        ::SendMessageW(window->SpeedButton4, BM_CLICK, 0, 0);
        ASSERT_TRUE(chooser.done());
        EXPECT_EQ(seen.instruction, L"Save as");
        EXPECT_EQ(textOf(window->Edit3), each.output);
    }
    // The cancel comes after the third case, so the field must still show that case's output.
    FolderChooserSeen seen;
    WhileModal chooser = chooseFolder(seen, L"C:\\", false);
    ::SendMessageW(window->SpeedButton4, BM_CLICK, 0, 0);
    ASSERT_TRUE(chooser.done());
    EXPECT_EQ(textOf(window->Edit3), wide(out) + L"\\") << "a cancel changes nothing";
}

TEST_F(MainWindow, F1OpensTheHelpDocumentOfTheLanguageFromTheWorkingFolderFirst) {
    wchar_t program[MAX_PATH];
    // The folder of this test program, cut at its last backslash so it has no trailing separator.
    // The Chinese document is expected there.
    std::wstring programFolder(program, ::GetModuleFileNameW(nullptr, program, MAX_PATH));
    programFolder.resize(programFolder.rfind(L'\\'));
    // The working folder becomes the test's folder, where only ReadmeEN.htm is written.
    ASSERT_TRUE(::SetCurrentDirectoryW(wide(folder.path()).c_str()));
    win_testing::WriteBytes(folder / "ReadmeEN.htm", "<html></html>");
    // Posts F1 to a control and pumps, up to 5000, until the shell hook records something.
    // (nothing) takes the place of a target when the hook is never reached.
    const auto pressF1 = [&](HWND where) {
        handedToShell.clear();
        win_driving::PostKeyPress(where, VK_F1);
        win_driving::PumpUntil([&] { return !handedToShell.empty(); }, 5000);
        return handedToShell.empty() ? std::wstring(L"(nothing)") : handedToShell.back();
    };
    EXPECT_EQ(pressF1(window->Edit1), L"ReadmeEN.htm") << "the working folder's own";
    window->cn();
    EXPECT_EQ(pressF1(window->Edit4), programFolder + L"\\ReadmeCN.htm")
        << "the one beside the program, where the working folder has none";
    // The menu item does the same.
    handedToShell.clear();
    ::SendMessageW(window->Handle(), WM_COMMAND, TMainf::Contents1, 0);
    // Exactly one hand-over is expected for one command.
    ASSERT_EQ(handedToShell.size(), 1u);
    EXPECT_EQ(handedToShell[0], programFolder + L"\\ReadmeCN.htm");
}

TEST_F(MainWindow, FeedbackAndHomePageHandTheMakersAddressesToTheShell) {
    ::SendMessageW(window->Handle(), WM_COMMAND, TMainf::Feedback1, 0);
    ::SendMessageW(window->Handle(), WM_COMMAND, TMainf::HomePage1, 0);
    // Feedback becomes a mailto: address and the home page is handed over unchanged, in the order
    // the commands were sent.
    EXPECT_EQ(handedToShell, (std::vector<std::wstring>{L"mailto:" + Wide(maker::Email()),
                                                        Wide(maker::HomePage())}));
}

TEST_F(MainWindow, TheMenuIsOwnerDrawnWithItsMnemonicsAndImages) {
    HMENU bar = window->MainMenu1;
    ASSERT_EQ(::GetMenuItemCount(bar), 3);
    HMENU help = ::GetSubMenu(bar, 2);
    ASSERT_EQ(::GetMenuItemCount(help), 5);
    // Position 3 is the separator, with id 0. It is the only item of the help menu not drawn by
    // the owner.
    const UINT expectedIds[] = {TMainf::Contents1, TMainf::Feedback1, TMainf::HomePage1, 0,
                                TMainf::About1};
    for (int position = 0; position < 5; ++position) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID;
        ASSERT_TRUE(::GetMenuItemInfoW(help, position, TRUE, &info));
        EXPECT_EQ(info.wID, expectedIds[position]);
        EXPECT_EQ((info.fType & MFT_OWNERDRAW) != 0, position != 3) << position;
    }
    EXPECT_EQ(ImageList_GetImageCount(window->ImageList1), 5);
    // A letter typed in an open menu chooses the item it marks.
    const auto choose = [&](HMENU menu, wchar_t letter) {
        return ::SendMessageW(window->Handle(), WM_MENUCHAR, MAKEWPARAM(letter, MF_POPUP),
                              reinterpret_cast<LPARAM>(menu));
    };
    EXPECT_EQ(choose(::GetSubMenu(bar, 0), L'e'), MAKELRESULT(0, MNC_EXECUTE));
    EXPECT_EQ(choose(::GetSubMenu(bar, 1), L'S'), MAKELRESULT(1, MNC_EXECUTE));
    // b chooses position 1 of the help menu, Feedback1's item. z marks nothing, and the high word
    // says to ignore it.
    EXPECT_EQ(choose(help, L'b'), MAKELRESULT(1, MNC_EXECUTE));
    EXPECT_EQ(HIWORD(choose(help, L'z')), MNC_IGNORE);
    window->cn();
    // After cn(), the first menu's first item still answers to its letter, here typed as E.
    EXPECT_EQ(choose(::GetSubMenu(bar, 0), L'E'), MAKELRESULT(0, MNC_EXECUTE));
    // Measured with the caption of the language in force.
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemID = TMainf::E1;
    measure.itemData = 0;
    ::SendMessageW(window->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    EXPECT_GT(measure.itemWidth, 30u);
    EXPECT_GE(measure.itemHeight, 16u);
}

// The glyphs and the menu's images are drawn at 16 pixels, and from 120 dpi up at 32 (shown at
// the screen's size of 16 pixels of 96 dpi): run at the dpi KERBOLO_EXPECTED_DPI names.
TEST_F(MainWindow, GlyphsAndMenuImagesComeFromTheDrawingForTheScreensDpi) {
    // Without the variable, the run is taken to be at 96 dpi.
    const char* expected = std::getenv("KERBOLO_EXPECTED_DPI");
    const int dpi = expected ? std::atoi(expected) : 96;
    ASSERT_EQ(win32_ui::DpiOf(window->Handle()).dpi, dpi) << "the prefix's dpi";
    // 120 dpi and above use the 32-pixel drawing: 144 gives 32, while 96 gives 16.
    const int pixels = dpi >= 120 ? 32 : 16;
    EXPECT_EQ(window->ImagePixels(), pixels);
    for (HWND button : {window->SpeedButton1, window->SpeedButton2, window->SpeedButton3,
                        window->SpeedButton4, window->SpeedButton5}) {
        BITMAP glyph{};
        ASSERT_TRUE(::GetObjectW(window->GlyphShown(button), sizeof glyph, &glyph));
        EXPECT_EQ(glyph.bmWidth, 2 * pixels) << "normal and disabled";
        EXPECT_EQ(glyph.bmHeight, pixels);
    }
    BITMAP menu{};
    ASSERT_TRUE(::GetObjectW(window->LargeMenuImages, sizeof menu, &menu));
    // The large menu strip is five 32-pixel images side by side, whatever the dpi.
    EXPECT_EQ(menu.bmWidth, 5 * 32);
    EXPECT_EQ(menu.bmHeight, 32);
    // Drawn into a bitmap of its own, a button and a menu item show their picture.
    const int size = win32_ui::Dpi{dpi}.px(48);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP target = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, target);
    // Counts the pixels that are neither the button face nor the menu colour. The DIB's 32-bit
    // pixels hold blue in the low byte and red in the third, so they are put back into RGB order
    // before being compared with COLORREF values.
    const auto coloured = [&] {
        int count = 0;
        const auto* pixel = static_cast<const std::uint32_t*>(bits);
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE), menuFace = ::GetSysColor(COLOR_MENU);
        for (int i = 0; i < size * size; ++i) {
            const COLORREF seen =
                RGB((pixel[i] >> 16) & 0xFF, (pixel[i] >> 8) & 0xFF, pixel[i] & 0xFF);
            count += seen != face && seen != menuFace;
        }
        return count;
    };
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = window->SpeedButton2;
    item.hDC = dc;
    item.rcItem = {0, 0, size, size};
    ::SendMessageW(window->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_GT(coloured(), 20) << "the cut glyph";
    ::PatBlt(dc, 0, 0, size, size, WHITENESS);
    // The bitmap has just been whitened, so the button's picture does not count again. The menu
    // item is drawn into a rectangle 22 layout pixels high.
    item = {};
    item.CtlType = ODT_MENU;
    item.itemID = TMainf::E1;
    item.itemData = 0;
    item.hDC = dc;
    item.rcItem = {0, 0, size, win32_ui::Dpi{dpi}.px(22)};
    ::SendMessageW(window->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_GT(coloured(), 20) << "the exit image and caption";
    ::SelectObject(dc, old);
    ::DeleteObject(target);
    ::DeleteDC(dc);
}

TEST_F(MainWindow, FileExitAndTheCloseBoxEndTheWindow) {
    for (const bool menu : {true, false}) {
        // A second window, apart from the fixture's and made without FormCreate. Each way of
        // closing gets its own window.
        auto closing = std::make_unique<TMainf>();
        closing->EndsProgram = false;
        closing->Show();
        HWND handle = closing->Handle();
        if (menu)
            ::SendMessageW(handle, WM_COMMAND, TMainf::E1, 0);
        else
            ::SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        // This is checked right after SendMessageW returns, with no pumping, so the window must
        // already be gone by then.
        EXPECT_FALSE(::IsWindow(handle)) << (menu ? "File > Exit" : "the close box");
    }
}

// A drop of `path` as Explorer makes one.
void dropOn(HWND window, const std::wstring& path) {
    // The header is followed by the wide path and two nulls: one ends the name and the second ends
    // the list. pFiles is the list's offset from the start of the header.
    const std::size_t size = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    // GHND zero-fills the block, so both terminating nulls are already there. The block is sent
    // and not freed here, because the receiver frees it.
    HGLOBAL memory = ::GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(path.begin(), path.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
    ::GlobalUnlock(memory);
    ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

TEST_F(MainWindow, ADroppedFileFillsItsPage) {
    const std::string movie = source("movie.avi", 10);
    win_testing::WriteBytes(folder / "movie.avi.3h0", "a");
    win_testing::WriteBytes(folder / "movie.avi.3h1", "b");
    dropOn(window->Handle(), wide(movie));
    EXPECT_EQ(window->ActivePage(), 0);
    EXPECT_EQ(textOf(window->Edit1), wide(movie));
    // A later piece stands for its whole set. The first piece fills Edit2, and the name without
    // the piece suffix fills Edit3.
    dropOn(window->Handle(), wide(folder / "movie.avi.3h1"));
    EXPECT_EQ(window->ActivePage(), 1) << "a piece opens the join page";
    EXPECT_EQ(textOf(window->Edit2), wide(folder / "movie.avi.3h0"));
    EXPECT_EQ(textOf(window->Edit3), wide(movie));
    // A plain file from the join page: the split page, with it, not a join that copies it.
    ::SetWindowTextW(window->Edit1, L"");
    // Edit1 was emptied first, so the plain drop is seen to fill it again.
    dropOn(window->Handle(), wide(movie));
    EXPECT_EQ(window->ActivePage(), 0) << "a plain file opens the split page";
    EXPECT_EQ(textOf(window->Edit1), wide(movie));
    // Edit2 keeps the set from before, since a plain file touches only the split page.
    EXPECT_EQ(textOf(window->Edit2), wide(folder / "movie.avi.3h0"));
    // GNU split's volumes open the join page with the first.
    for (const char* volume : {"p.tar.aa", "p.tar.ab", "p.tar.ac"})
        win_testing::WriteBytes(folder / volume, "v");
    // The last volume, .ac, gives its first, .aa, and the name without the volume suffix becomes
    // the output.
    dropOn(window->Handle(), wide(folder / "p.tar.ac"));
    EXPECT_EQ(window->ActivePage(), 1);
    EXPECT_EQ(textOf(window->Edit2), wide(folder / "p.tar.aa"));
    EXPECT_EQ(textOf(window->Edit3), wide(folder / "p.tar"));
    // Puts the 3h set back before the refused drop, so the check on Edit2 afterwards shows that
    // the refusal changed nothing.
    dropOn(window->Handle(), wide(folder / "movie.avi.3h1"));
    // A name with a lone surrogate is refused, as the command line refuses it.
    Answer refusal(IDOK);
    // The send returns only after the refusal box has been answered by the Answer armed just
    // above.
    dropOn(window->Handle(), L"C:\\\u4e2d\xD800.avi");
    EXPECT_TRUE(refusal.answered());
    EXPECT_NE(refusal.seen().text.find(L"\u4e2d\xFFFD.avi"), std::wstring::npos)
        << refusal.seen().text;
    EXPECT_NE(refusal.seen().text.find(L"(Unicode)"), std::wstring::npos) << refusal.seen().text;
    EXPECT_EQ(textOf(window->Edit2), wide(folder / "movie.avi.3h0"));
}

// Four names, each with characters outside code page 1252, including a combining mark. They are
// used as UTF-8 bytes by everyWayIn and by the command-line test.
const char* const UnicodeNames[] = {
    "\xE5\xAE\xB6\xE5\xBA\xAD\xE5\xBD\x95\xE5\x83\x8F.mp4", // 家庭录像.mp4
    "\xC5\x81\xC3\xB3\x64\xC5\xBA trip.mp4",                // Łódź trip.mp4
    "\xF0\x9F\x8E\xAC clip.mp4",                            // 🎬 clip.mp4
    "Cafe\xCC\x81 au lait.mp4",                             // Café, e + U+0301
};

void MainWindow::everyWayIn() {
    // Each name gets its own seed, 61 to 64, so the bytes differ from one name's file to the next.
    std::uint32_t seed = 60;
    for (const std::string name : UnicodeNames) {
        SCOPED_TRACE(name);
        // Each name also lives in a folder whose name holds it, so the folder part of every path
        // carries the characters too.
        const std::string sub = folder / ("in " + name);
        ASSERT_TRUE(win_testing::MakeFolder(sub));
        const std::string movie = sub + "\\" + name;
        // 3000 bytes at a size of 1 make three pieces, 1024 + 1024 + 952, named .3h0 to .3h2.
        const std::string bytes = win_testing::PatternBytes(3000, ++seed);
        win_testing::WriteBytes(movie, bytes);
        // Typed into the field.
        window->SetActivePage(0);
        setText(window->Edit1, movie);
        ::SetWindowTextW(window->Edit4, L"1");
        EXPECT_EQ(clickAndAnswer(window->SpeedButton2).text, Wide(texts::English().MsgSplitDone));
        // This list is already in sorted byte order. The bare name is a prefix of the others, and
        // '.' sorts before '0', so .3h.xxh128 comes before .3h0.
        std::vector<std::string> expected = {name, name + ".3h.xxh128"};
        for (int i = 0; i < 3; ++i)
            expected.push_back(name + ".3h" + std::to_string(i));
        std::vector<std::string> names;
        // The names are read back through wide filesystem calls and converted to UTF-8, so they
        // compare with the bytes that went in.
        for (const auto& entry : std::filesystem::directory_iterator(win_testing::WideName(sub)))
            names.push_back(win_testing::Utf8Name(entry.path().filename().wstring()));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        const std::string record = win_testing::ReadBytes(movie + ".3h.xxh128");
        // The record must list the last piece under its full Unicode name, after two spaces and on
        // a line of its own.
        EXPECT_NE(record.find("  " + name + ".3h2\n"), std::string::npos) << record;
        // Picked by the split page's picker.
        ::SetWindowTextW(window->Edit1, L"");
        {
            FileDialogSeen seen;
            WhileModal dialog = pickInFileDialog(seen, wide(movie), true);
            ::SendMessageW(window->SpeedButton1, BM_CLICK, 0, 0);
            ASSERT_TRUE(dialog.done());
            EXPECT_EQ(textOf(window->Edit1), wide(movie));
        }
        // Dropped: a piece opens the join page with the first piece and the output beside it.
        dropOn(window->Handle(), wide(movie + ".3h1"));
        EXPECT_EQ(window->ActivePage(), 1);
        EXPECT_EQ(textOf(window->Edit2), wide(movie + ".3h0"));
        EXPECT_EQ(textOf(window->Edit3), wide(movie));
        // Picked by the join page's picker.
        ::SetWindowTextW(window->Edit2, L"");
        ::SetWindowTextW(window->Edit3, L"");
        {
            FileDialogSeen seen;
            WhileModal dialog = pickInFileDialog(seen, wide(movie + ".3h2"), true);
            ::SendMessageW(window->SpeedButton3, BM_CLICK, 0, 0);
            ASSERT_TRUE(dialog.done());
            EXPECT_EQ(textOf(window->Edit2), wide(movie + ".3h0"));
            EXPECT_EQ(textOf(window->Edit3), wide(movie));
        }
        // The folder chooser: a folder of such a name too.
        const std::string out = folder / ("out " + name);
        ASSERT_TRUE(win_testing::MakeFolder(out));
        {
            FolderChooserSeen seen;
            WhileModal chooser = chooseFolder(seen, wide(out), true);
            ::SendMessageW(window->SpeedButton4, BM_CLICK, 0, 0);
            ASSERT_TRUE(chooser.done());
            EXPECT_EQ(textOf(window->Edit3), wide(out + "\\" + name));
        }
        // The join writes into the out folder under the name itself. Its bytes must equal the
        // pattern written for this name.
        EXPECT_EQ(clickAndAnswer(window->SpeedButton5).text, Wide(texts::English().MsgJoinDone));
        EXPECT_TRUE(win_testing::ReadBytes(out + "\\" + name) == bytes);
    }
}

TEST_F(MainWindow, NamesOutsideTheAnsiCodePageGoThroughEveryWayIn) {
    ASSERT_EQ(::GetACP(), 1252u) << "run where the ANSI code page is 1252";
    everyWayIn();
}

TEST_F(MainWindow, AJoinAsksBeforeReplacingAFileNoBeingTheDefault) {
    const std::string movie = source("movie.avi", 3000);
    setText(window->Edit1, movie);
    ::SetWindowTextW(window->Edit4, L"1");
    // This split makes the set; its success box is answered but not checked.
    clickAndAnswer(window->SpeedButton2);
    win_testing::WriteBytes(folder / "out.avi", "keep me");
    window->SetActivePage(1);
    setText(window->Edit2, movie + ".3h0");
    setText(window->Edit3, folder / "out.avi");
    // The question box is read inside the modal step, before No is pressed, because it is gone
    // afterwards.
    bool noIsDefault = false;
    MessageBoxSeen question;
    WhileModal no([&] {
        HWND box = win_driving::FindDialog();
        if (!box)
            return false;
        question = win_driving::ReadMessageBox(box);
        // The low four bits of a button's style are its type. BS_DEFPUSHBUTTON there means No is
        // the default.
        noIsDefault =
            (::GetWindowLongPtrW(::GetDlgItem(box, IDNO), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        win_driving::PressButton(box, IDNO);
        return true;
    });
    ::SendMessageW(window->SpeedButton5, BM_CLICK, 0, 0);
    ASSERT_TRUE(no.done());
    EXPECT_EQ(question.text, L"out.avi already exists. Replace it?");
    EXPECT_EQ(question.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_TRUE(noIsDefault);
    // After No, the existing file keeps its bytes.
    EXPECT_EQ(win_testing::ReadBytes(folder / "out.avi"), "keep me");
    // Yes joins over it.
    MessageBoxSeen done;
    // Two steps, taken in order, each waiting for the box it expects. The boxes are told apart by
    // their buttons: two for the question, and one for the success that follows Yes.
    WhileModal yes(std::vector<win_driving::Step>{
        [&] {
            HWND box = win_driving::FindDialog();
            if (!box || win_driving::ReadMessageBox(box).buttons.size() != 2)
                return false;
            win_driving::PressButton(box, IDYES);
            return true;
        },
        [&] {
            HWND box = win_driving::FindDialog();
            if (!box || win_driving::ReadMessageBox(box).buttons.size() != 1)
                return false;
            done = win_driving::ReadMessageBox(box);
            win_driving::PressButton(box, IDOK);
            return true;
        }});
    ::SendMessageW(window->SpeedButton5, BM_CLICK, 0, 0);
    ASSERT_TRUE(yes.done());
    EXPECT_EQ(done.text, L"Success!");
    EXPECT_EQ(win_testing::ReadBytes(folder / "out.avi"), win_testing::ReadBytes(movie));
}

// A split slowed down so that it runs for seconds, as a large file's does.
class LongAction : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        // Each progress report is followed by a 15 ms sleep, which stretches the split of the file
        // below across many reports.
        window->AfterProgressForTests = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        };
        // 4 << 20 is 4,194,304 bytes. At 16 KB a piece, that is 256 pieces.
        movie = source("movie.avi", 4 << 20);
        setText(window->Edit1, movie);
        ::SetWindowTextW(window->Edit4, L"16");
    }
    std::string movie;
};

TEST_F(LongAction, ShowsItsProgressTakesNoInputAndCancelsByButtonOrEscape) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the button");
        ::SetWindowTextW(window->Edit4, L"16");
        std::wstring doing, amount;
        // Armed before the click, with a limit of 30000, for the Cancelled. box that ends the
        // action.
        Answer cancelled(IDOK, 30000);
        WhileModal progress(
            [&] {
                ProgressWindow* shown = window->Progress();
                // Waits until the progress window is visible and its amount line has text, so
                // there is something to read.
                if (!shown || !::IsWindowVisible(shown->Handle()) || shown->Line(1).empty())
                    return false;
                doing = shown->Line(0);
                amount = shown->Line(1);
                // The window takes no typing meanwhile.
                ::PostMessageW(window->Edit4, WM_CHAR, L'7', 0);
                if (escape)
                    win_driving::PostKeyPress(shown->CancelButton(), VK_ESCAPE);
                else
                    win_driving::PressButton(shown->Handle(), IDCANCEL);
                return true;
            },
            30000);
        ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
        ASSERT_TRUE(progress.done());
        EXPECT_EQ(doing, L"Splitting movie.avi");
        EXPECT_NE(amount.find(L" of "), std::wstring::npos) << amount;
        EXPECT_TRUE(cancelled.answered());
        EXPECT_EQ(cancelled.seen().text, L"Cancelled.");
        EXPECT_EQ(window->Progress(), nullptr);
        EXPECT_EQ(textOf(window->Edit4), L"16");
        // The pieces written before the cancel are gone, and the source is all that remains.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"}) << "nothing left";
    }
}

// The stages that move no bytes: counted, and past the point where Cancel could stop anything
// the button is greyed and a press (or Escape) asks nothing.
TEST_F(MainWindow, TheProgressWindowCountsTheStagesAndGreysCancelWhereNothingCanStop) {
    struct Case {
        engine::Stage stage;
        bool cancellable;
    };
    // In this table only checking pieces can still be cancelled. Placing pieces and removing what
    // was written cannot.
    const Case cases[] = {{engine::Stage::CheckingPieces, true},
                          {engine::Stage::PlacingPieces, false},
                          {engine::Stage::RemovingWritten, false}};
    for (const Case& each : cases) {
        int cancels = 0;
        // A progress window made directly over the main window. Its cancel callback counts its own
        // calls.
        ProgressWindow progress(window->Handle(), texts::English(), L"Splitting movie.avi",
                                L"Splitting movie.avi", nullptr, [&] { ++cancels; });
        window_rules::ActionProgress stage;
        stage.bytes = false;
        stage.stage = each.stage;
        stage.done = 12345;
        stage.total = 30000;
        // These are counts, not bytes: 12345 of 30000, formatted by StageLine for the line that is
        // compared.
        progress.Show(stage, 1000);
        EXPECT_EQ(progress.Line(1),
                  Wide(window_rules::StageLine(texts::English(), each.stage, 12345, 30000)));
        EXPECT_EQ(::IsWindowEnabled(progress.CancelButton()) != FALSE, each.cancellable);
        // A press and an Escape are both tried. A cancellable stage must count one, so the second
        // is not asked again.
        win_driving::PressButton(progress.Handle(), IDCANCEL);
        win_driving::PostKeyPress(progress.Handle(), VK_ESCAPE);
        win_driving::Pump(100);
        EXPECT_EQ(cancels, each.cancellable ? 1 : 0) << "asked once, where it can stop";
    }
}

TEST_F(LongAction, ClosingTheWindowCancelsWaitsForTheCleanUpAndEnds) {
    HWND handle = window->Handle();
    bool boxShown = false;
    WhileModal close(
        [&] {
            if (win_driving::FindDialog())
                boxShown = true;
            ProgressWindow* shown = window->Progress();
            if (!shown || !::IsWindowVisible(shown->Handle()))
                return false;
            ::PostMessageW(handle, WM_CLOSE, 0, 0);
            return true;
        },
        30000);
    ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
    ASSERT_TRUE(close.done());
    // The window may end after the step returns, so the pump waits up to 15000 for the handle to
    // go.
    win_driving::PumpUntil([&] { return !::IsWindow(handle); }, 15000);
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_FALSE(boxShown) << "no message after a close";
    EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"});
}

// What reaches the window while an action runs without being input (a click or a menu
// command sent by an automation tool) starts nothing: the action goes on and ends as it would.
TEST_F(LongAction, ACommandSentWhileAnActionRunsStartsNothing) {
    struct Arrival {
        const char* name;
        std::function<void(TMainf&)> send;
    };
    // Each arrival is sent as a message rather than typed: button clicks, and the About and help
    // commands.
    const Arrival arrivals[] = {
        {"a second split", [](TMainf& w) { ::SendMessageW(w.SpeedButton2, BM_CLICK, 0, 0); }},
        {"the file picker", [](TMainf& w) { ::SendMessageW(w.SpeedButton1, BM_CLICK, 0, 0); }},
        {"About", [](TMainf& w) { ::SendMessageW(w.Handle(), WM_COMMAND, TMainf::About1, 0); }},
        {"F1", [](TMainf& w) { ::SendMessageW(w.Handle(), WM_COMMAND, TMainf::Contents1, 0); }},
    };
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.name);
        handedToShell.clear();
        std::vector<std::wstring> boxes;
        // Three steps in order. First, send the arrival while the progress window shows. Second,
        // close whatever the arrival opened, or press Cancel once nothing is open. Third, read the
        // Cancelled. box.
        WhileModal steps(std::vector<win_driving::Step>{
                             [&] {
                                 ProgressWindow* shown = window->Progress();
                                 if (!shown || !::IsWindowVisible(shown->Handle()))
                                     return false;
                                 arrival.send(*window);
                                 return true;
                             },
                             [&] {
                                 // Whatever the arrival opened is recorded and closed; then Cancel.
                                 for (HWND shown : win_driving::ThreadWindows())
                                     if (shown != window->Handle() && window->Progress() &&
                                         shown != window->Progress()->Handle()) {
                                         boxes.push_back(textOf(shown));
                                         ::PostMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
                                         return false;
                                     }
                                 // If the action has already ended, there is nothing to cancel and
                                 // the step ends.
                                 if (!window->Progress())
                                     return true;
                                 win_driving::PressButton(window->Progress()->Handle(), IDCANCEL);
                                 return true;
                             },
                             [&] {
                                 HWND box = win_driving::FindDialog();
                                 if (!box)
                                     return false;
                                 boxes.push_back(win_driving::ReadMessageBox(box).text);
                                 win_driving::PressButton(box, IDOK);
                                 return true;
                             }},
                         30000);
        ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
        ASSERT_TRUE(steps.done());
        // Only the cancel's box is expected; any box the arrival opened would have been recorded
        // first.
        EXPECT_EQ(boxes, std::vector<std::wstring>{L"Cancelled."});
        EXPECT_TRUE(handedToShell.empty());
        EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"});
    }
}

// A drop while an action runs, posted as the shell posts it, takes nothing; its memory, which
// the receiver frees, is freed all the same.
TEST_F(LongAction, ADropWhileAnActionRunsTakesNothingAndFreesTheDrop) {
    const std::string other = source("other.avi", 10);
    HGLOBAL dropped = nullptr;
    std::vector<std::wstring> boxes;
    WhileModal steps(
        std::vector<win_driving::Step>{
            [&] {
                ProgressWindow* shown = window->Progress();
                if (!shown || !::IsWindowVisible(shown->Handle()))
                    return false;
                const std::wstring path = wide(other);
                // The same block that dropOn makes, but posted instead of sent, so it arrives
                // through the loop the action runs.
                dropped =
                    ::GlobalAlloc(GHND, sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t));
                auto* drop = static_cast<DROPFILES*>(::GlobalLock(dropped));
                drop->pFiles = sizeof(DROPFILES);
                drop->fWide = TRUE;
                // drop + 1 is the first byte after the header, where pFiles points.
                std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(drop + 1));
                ::GlobalUnlock(dropped);
                ::PostMessageW(window->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropped),
                               0);
                return true;
            },
            [&] {
                HWND box = win_driving::FindDialog();
                if (!box)
                    return false;
                boxes.push_back(win_driving::ReadMessageBox(box).text);
                win_driving::PressButton(box, IDOK);
                return true;
            }},
        60000);
    ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
    ASSERT_TRUE(steps.done());
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Success!"});
    EXPECT_EQ(textOf(window->Edit1), wide(movie)) << "the drop filled nothing";
    ASSERT_NE(dropped, nullptr);
    // GlobalSize gives 0 for a block that was freed, so a nonzero size means the block is still
    // held.
    EXPECT_EQ(::GlobalSize(dropped), 0u) << "the drop's memory was not freed";
}

// A close asked for while the action runs is not lost when the work then fails: the error is
// said, and the window ends.
TEST_F(LongAction, AWorkThatFailsAfterACloseStillEndsTheWindow) {
    // Shared between the steps and the hook; the atomics let the hook read them from another
    // thread.
    std::atomic<bool> armed{false}, closed{false};
    // Until armed, the hook only slows the work. Once armed, it waits for the close and then
    // throws, so the failure comes after WM_CLOSE.
    window->AfterProgressForTests = [&] {
        if (!armed)
            return std::this_thread::sleep_for(std::chrono::milliseconds(15));
        while (!closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        throw std::runtime_error("the disk went away");
    };
    HWND handle = window->Handle();
    MessageBoxSeen error;
    // The steps arm the hook once progress shows, send WM_CLOSE and mark it as closed, then read
    // the error box.
    WhileModal steps(std::vector<win_driving::Step>{[&] {
                                                        ProgressWindow* shown = window->Progress();
                                                        if (!shown ||
                                                            !::IsWindowVisible(shown->Handle()))
                                                            return false;
                                                        armed = true;
                                                        return true;
                                                    },
                                                    [&] {
                                                        ::SendMessageW(handle, WM_CLOSE, 0, 0);
                                                        closed = true;
                                                        return true;
                                                    },
                                                    [&] {
                                                        HWND box = win_driving::FindDialog();
                                                        if (!box)
                                                            return false;
                                                        error = win_driving::ReadMessageBox(box);
                                                        win_driving::PressButton(box, IDOK);
                                                        return true;
                                                    }},
                     30000);
    ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
    ASSERT_TRUE(steps.done());
    EXPECT_NE(error.text.find(L"the disk went away"), std::wstring::npos) << error.text;
    win_driving::PumpUntil([&] { return !::IsWindow(handle); }, 5000);
    EXPECT_FALSE(::IsWindow(handle)) << "the close was lost";
}

// The session ends while an action runs: its clean-up is done before the window answers, and
// no box follows (nobody is left to read it).
TEST_F(LongAction, TheSessionEndingStopsTheActionCleansUpAndSaysNothing) {
    HWND handle = window->Handle();
    std::vector<std::string> namesAtTheEnd;
    std::vector<std::wstring> boxes;
    WhileModal ending(
        [&] {
            if (HWND box = win_driving::FindDialog()) {
                boxes.push_back(win_driving::ReadMessageBox(box).text);
                win_driving::PressButton(box, IDOK);
                return false;
            }
            ProgressWindow* shown = window->Progress();
            // The session end is sent once: after it, namesAtTheEnd is no longer empty and this
            // branch never sends again.
            if (!namesAtTheEnd.empty() || !shown || !::IsWindowVisible(shown->Handle()))
                return false;
            ::SendMessageW(handle, WM_QUERYENDSESSION, 0, 0);
            ::SendMessageW(handle, WM_ENDSESSION, TRUE, 0);
            // The names are taken as soon as WM_ENDSESSION returns, so the clean-up must already
            // be done by then.
            namesAtTheEnd = folder.names();
            return false; // on, to see any box that follows
        },
        6000);
    ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
    // The step always returns false, so the wait runs out its 6000. The pump afterwards gives any
    // late box the chance to appear.
    win_driving::Pump(500);
    EXPECT_EQ(namesAtTheEnd, std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(boxes, std::vector<std::wstring>{});
}

// The window moved to a screen of another dpi while the progress window is up: the window's
// fonts are made anew, and the progress window's text keeps a font that exists.
TEST_F(LongAction, ADpiChangeMidActionLeavesTheProgressWindowAFont) {
    HWND handle = window->Handle();
    bool fontExists = false;
    Answer cancelled(IDOK, 30000);
    WhileModal steps(
        [&] {
            ProgressWindow* shown = window->Progress();
            if (!shown || !::IsWindowVisible(shown->Handle()))
                return false;
            RECT frame{};
            ::GetWindowRect(handle, &frame);
            // The suggested frame grows by 3/2, as from 96 to 144 dpi. For example, a frame 323
            // wide becomes 484, which is 323 * 3 / 2 in integers.
            frame.right = frame.left + (frame.right - frame.left) * 3 / 2;
            frame.bottom = frame.top + (frame.bottom - frame.top) * 3 / 2;
            ::SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                           reinterpret_cast<LPARAM>(&frame));
            const auto font =
                reinterpret_cast<HFONT>(::SendMessageW(shown->CancelButton(), WM_GETFONT, 0, 0));
            LOGFONTW look{};
            // GetObjectW gives 0 for a handle that no longer names a font.
            fontExists = ::GetObjectW(font, sizeof look, &look) != 0;
            win_driving::PressButton(shown->Handle(), IDCANCEL);
            return true;
        },
        30000);
    ::SendMessageW(window->SpeedButton2, BM_CLICK, 0, 0);
    ASSERT_TRUE(steps.done());
    EXPECT_TRUE(fontExists);
    EXPECT_EQ(window->Scale().dpi, 144);
    EXPECT_TRUE(cancelled.answered());
}

TEST_F(MainWindow, AboutOpensAFreshModalBoxOverTheWindow) {
    // Opened twice, so the second box must be made anew after the first one closed.
    for (int time = 0; time < 2; ++time) {
        bool ownerDisabled = false;
        WhileModal about([&] {
            for (HWND shown : win_driving::ThreadWindows())
                if (shown != window->Handle() && textOf(shown) == L"About") {
                    // Read while the box is up: the owner must be disabled then, and enabled again
                    // once the box closes.
                    ownerDisabled = !::IsWindowEnabled(window->Handle());
                    ::PostMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
                    return true;
                }
            return false;
        });
        ::SendMessageW(window->Handle(), WM_COMMAND, TMainf::About1, 0);
        ASSERT_TRUE(about.done());
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(::IsWindowEnabled(window->Handle()));
    }
}

// Under a locale whose ANSI code page is 936 (GBK): names whose trail bytes there equal the
// backslash's value, in a folder named so too, through the fields, a drop, the folder chooser and
// the buttons: Unicode characters like any other.
class GbkWindow : public MainWindow {
protected:
    void SetUp() override {
        // Checked before the window is made, so a wrong locale stops the test before anything else
        // runs.
        ASSERT_EQ(::GetACP(), 936u) << "run under zh_CN.UTF-8";
        MainWindow::SetUp();
        // inner lies inside the test's folder, so trail-byte names appear in the folder path as
        // well as in the file name.
        inner = folder / "\xE4\xB9\x97"; // 乗, 0x81 0x5C in code page 936
        win_testing::MakeFolder(inner);
    }
    std::string inner;
};

TEST_F(GbkWindow, TrailBytesAreNoSeparatorsAnywhereInTheWindow) {
    const std::string name = "a\xE7\x9B\xB6.avi"; // a盶.avi; 盶 is 0xB1 0x5C in code page 936
    const std::string movie = inner + "\\" + name;
    win_testing::WriteBytes(movie, win_testing::PatternBytes(2500));
    // After cn(), the success and chooser texts are expected from the Chinese column.
    window->cn();
    setText(window->Edit1, movie);
    ::SetWindowTextW(window->Edit4, L"1");
    EXPECT_EQ(clickAndAnswer(window->SpeedButton2).text, Wide(texts::Chinese().MsgSplitDone));
    EXPECT_TRUE(win_testing::Exists(movie + ".3h2"));

    // A later piece dropped stands for its set; the output is proposed beside it.
    dropOn(window->Handle(), wide(movie + ".3h2"));
    EXPECT_EQ(textOf(window->Edit2), wide(movie + ".3h0"));
    EXPECT_EQ(textOf(window->Edit3), wide(movie));
    // The folder chooser puts the first piece's name into the folder chosen.
    const std::string out = folder / "\xE7\x9B\xB6"; // 盶
    win_testing::MakeFolder(out);
    FolderChooserSeen seen;
    WhileModal chooser = chooseFolder(seen, wide(out), true);
    ::SendMessageW(window->SpeedButton4, BM_CLICK, 0, 0);
    ASSERT_TRUE(chooser.done());
    EXPECT_EQ(seen.instruction, Wide(texts::Chinese().SpeedButton4Hint));
    EXPECT_EQ(textOf(window->Edit3), wide(out + "\\" + name));
    EXPECT_EQ(clickAndAnswer(window->SpeedButton5).text, Wide(texts::Chinese().MsgJoinDone));
    EXPECT_EQ(win_testing::ReadBytes(out + "\\" + name), win_testing::ReadBytes(movie));
}

TEST_F(GbkWindow, NamesOutsideTheAnsiCodePageGoThroughEveryWayIn) {
    everyWayIn();
}

// Kerbolo.exe itself, started as Explorer starts it.
class WindowProgram : public testing::Test {
protected:
    // A started process and its handles; ok records whether CreateProcessW succeeded. The
    // destructor ends a process that is still running, with code 99, and closes both handles.
    struct Started {
        PROCESS_INFORMATION process{};
        bool ok = false;
        ~Started() {
            if (!ok)
                return;
            if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
                ::TerminateProcess(process.hProcess, 99);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        // Waits up to timeoutMs. It returns 99 when the process has not ended in that time.
        DWORD exitCode(int timeoutMs = 30000) const {
            DWORD code = 99;
            if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) ==
                WAIT_OBJECT_0)
                ::GetExitCodeProcess(process.hProcess, &code);
            return code;
        }
    };
    // Kerbolo.exe is taken from this test program's folder, and its path is quoted so that spaces
    // do not split the command line. CreateProcessW takes a writable command line, so
    // command.data() is passed.
    static void start(Started& started, const std::wstring& arguments) {
        wchar_t self[MAX_PATH];
        std::wstring program(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
        program = program.substr(0, program.rfind(L'\\')) + L"\\Kerbolo.exe";
        std::wstring command = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started.ok = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &started.process);
    }
    static HWND windowOf(const Started& started, const wchar_t* className) {
        return win_driving::WindowOfProcess(started.process.dwProcessId, className);
    }
    // The texts of the visible fields of another process's window.
    static std::vector<std::wstring> shownFields(HWND window) {
        // Collects the visible Edit children in the order ChildrenOf gives them; hidden pages'
        // fields are left out.
        std::vector<std::wstring> fields;
        for (HWND child : win_driving::ChildrenOf(window))
            if (win_driving::ClassOf(child) == L"Edit" && ::IsWindowVisible(child)) {
                // Asked of the control itself: the system keeps only its first text for others.
                wchar_t text[MAX_PATH] = {};
                ::SendMessageW(child, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
                fields.push_back(text);
            }
        return fields;
    }
    win_testing::TempFolder folder;
};

TEST_F(WindowProgram, AnswersHelpAndVersionInABox) {
    // --version must show the program's name and the build's version, and --help must show its
    // usage line.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"--version", L"Kerbolo " KERBOLO_WIDE_VERSION}, {L"--help", L"Usage: Kerbolo [OPTION]"}};
    for (const auto& [argument, expected] : cases) {
        Started started;
        start(started, argument);
        ASSERT_TRUE(started.ok);
        // #32770 is the dialog class, which a message box has.
        HWND box = windowOf(started, L"#32770");
        ASSERT_TRUE(box) << "no box for " << win32_ui::Utf8(argument);
        const MessageBoxSeen seen = win_driving::ReadMessageBox(box);
        EXPECT_EQ(seen.title, L"Kerbolo");
        EXPECT_NE(seen.text.find(expected), std::wstring::npos) << win32_ui::Utf8(seen.text);
        if (std::wstring(argument) == L"--help") {
            // Laid out for a proportional font: no columns of spaces, each option with its
            // meaning after a dash, paragraphs the box wraps itself.
            EXPECT_EQ(seen.text.find(L"  "), std::wstring::npos) << win32_ui::Utf8(seen.text);
            for (const wchar_t* line :
                 {L"\n-h, --help \u2014 show this help and exit\n",
                  L"\n-v, --version \u2014 show the version and exit\n",
                  L"\n-- \u2014 end the options: a FILE that begins with '-' may follow\n",
                  L"\nFILE fills the fields of its page as its browse button would; a piece "
                  L"(NAME.3h0, NAME.3h1, ...) or a volume (NAME.001, NAME.aa, ...) opens the join "
                  L"page, any other file the split page.\n"})
                EXPECT_NE(seen.text.find(line), std::wstring::npos) << win32_ui::Utf8(line);
        }
        win_driving::PressButton(box, IDOK);
        // Once the box is answered, the process must end with 0 within the wait.
        EXPECT_EQ(started.exitCode(), 0u);
    }
}

// An unknown option is named in the box as it was typed: a character of the code page (whose
// byte is no UTF-8) and one outside it alike; the status is 2.
TEST_F(WindowProgram, NamesAnUnknownOptionInItsOwnCharacters) {
    // The expected texts drop the option's leading dashes, so --été is named as été.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"--\u00e9t\u00e9", L"Kerbolo: Unknown option '\u00e9t\u00e9'."},
        {L"-\u00e9", L"Kerbolo: Unknown option '\u00e9'."},
        {L"--x\u4e2d", L"Kerbolo: Unknown option 'x\u4e2d'."}};
    for (const auto& [argument, expected] : cases) {
        SCOPED_TRACE(win32_ui::Utf8(argument));
        Started started;
        start(started, argument);
        ASSERT_TRUE(started.ok);
        HWND box = windowOf(started, L"#32770");
        ASSERT_TRUE(box);
        const MessageBoxSeen seen = win_driving::ReadMessageBox(box);
        // Only the first line is compared; more text may follow in the box.
        EXPECT_EQ(seen.text.substr(0, seen.text.find(L'\n')), expected)
            << win32_ui::Utf8(seen.text);
        EXPECT_TRUE(seen.icon);
        win_driving::PressButton(box, IDOK);
        EXPECT_EQ(started.exitCode(), 2u);
    }
}

TEST_F(WindowProgram, AFileOnTheCommandLineFillsItsPageAndFileExitEndsWithZero) {
    win_testing::WriteBytes(folder / "movie.avi.3h0", "a");
    Started started;
    start(started, L"\"" + wide(folder / "movie.avi.3h0") + L"\"");
    ASSERT_TRUE(started.ok);
    // The main window is found by its class name, TMainf.
    HWND window = windowOf(started, L"TMainf");
    ASSERT_TRUE(window);
    EXPECT_EQ(textOf(window), L"Kerbolo");
    // Only the join page's two fields are visible: the piece, and the name without .3h0.
    EXPECT_EQ(shownFields(window), (std::vector<std::wstring>{wide(folder / "movie.avi.3h0"),
                                                              wide(folder / "movie.avi")}))
        << "the join page, its output proposed";
    // File > Exit (another process's menu is not this one's to read).
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(TMainf::E1, 0), 0);
    EXPECT_EQ(started.exitCode(), 0u);
}

// Explorer hands over a name outside the ANSI code page as it is: the page it opens is filled.
TEST_F(WindowProgram, ANameOutsideTheCodePageOnTheCommandLineFillsItsPage) {
    for (const std::string name : UnicodeNames) {
        SCOPED_TRACE(name);
        win_testing::WriteBytes(folder / (name + ".3h0"), "a");
        Started started;
        start(started, L"\"" + wide(folder / (name + ".3h0")) + L"\"");
        ASSERT_TRUE(started.ok);
        HWND window = windowOf(started, L"TMainf");
        ASSERT_TRUE(window) << "no window (a box refusing the name?)";
        EXPECT_EQ(shownFields(window),
                  (std::vector<std::wstring>{wide(folder / (name + ".3h0")), wide(folder / name)}));
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(TMainf::E1, 0), 0);
        EXPECT_EQ(started.exitCode(), 0u);
    }
    // A lone surrogate is refused, and said why.
    Started started;
    // The command line carries a half surrogate. The box must show it as U+FFFD, and the window
    // then opens anyway.
    start(started, L"\"" + wide(folder.path()) + L"\\a\xD800.avi\"");
    ASSERT_TRUE(started.ok);
    HWND box = windowOf(started, L"#32770");
    ASSERT_TRUE(box);
    const MessageBoxSeen seen = win_driving::ReadMessageBox(box);
    EXPECT_NE(seen.text.find(L"a\xFFFD.avi has characters that this system's character set "
                             L"(Unicode) cannot hold."),
              std::wstring::npos)
        << win32_ui::Utf8(seen.text);
    win_driving::PressButton(box, IDOK);
    // After the refusal, the main window still opens and exits with 0.
    HWND window = windowOf(started, L"TMainf");
    ASSERT_TRUE(window);
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(TMainf::E1, 0), 0);
    EXPECT_EQ(started.exitCode(), 0u);
}

// Unpacked into a folder whose name the code page cannot hold, the program starts as anywhere
// else: its own path is no name the user gave it.
TEST_F(WindowProgram, StartsFromAFolderWhoseNameTheCodePageCannotHold) {
    wchar_t self[MAX_PATH];
    std::wstring beside(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
    beside = beside.substr(0, beside.rfind(L'\\'));
    // A folder named with one Cyrillic and one CJK character, both outside code page 1252, into
    // which the program is copied.
    const std::wstring unpacked = wide(folder.path()) + L"\\\u0416\u4e2d";
    ASSERT_TRUE(::CreateDirectoryW(unpacked.c_str(), nullptr));
    const std::wstring program = unpacked + L"\\Kerbolo.exe";
    // TRUE makes the copy fail if the target already exists.
    ASSERT_TRUE(::CopyFileW((beside + L"\\Kerbolo.exe").c_str(), program.c_str(), TRUE));
    win_testing::WriteBytes(folder / "movie.avi.3h0", "a");
    {
        Started started;
        // Started directly rather than through start(), which always runs the program beside the
        // test.
        std::wstring command = L"\"" + program + L"\" \"" + wide(folder / "movie.avi.3h0") + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started.ok = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &started.process);
        ASSERT_TRUE(started.ok);
        HWND window = windowOf(started, L"TMainf");
        ASSERT_TRUE(window) << "no window (a box about the program's own path?)";
        EXPECT_EQ(shownFields(window), (std::vector<std::wstring>{wide(folder / "movie.avi.3h0"),
                                                                  wide(folder / "movie.avi")}));
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(TMainf::E1, 0), 0);
        EXPECT_EQ(started.exitCode(), 0u);
    }
    // The temporary folder's clean-up takes names of the code page only.
    ::DeleteFileW(program.c_str());
    ::RemoveDirectoryW(unpacked.c_str());
}

} // namespace
