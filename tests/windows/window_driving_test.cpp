// The window-test harness against the system's own modal loops (MessageBoxW, the file-open
// dialog, the folder chooser) and the test prefix's fonts, under Wine's null graphics driver.

#include "window_driving.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace win_driving;

// Each case gives a style, the button to press, whether an icon is expected, and the visible
// button ids in child order. Each Answer is made before its MessageBoxW, so its timer runs inside
// the box's loop, and it is destroyed at the end of its iteration.
TEST(WinWindowDriving, AnswersAMessageBoxAndReadsWhatItShows) {
    const struct {
        UINT style;
        int press;
        bool icon;
        std::vector<int> buttons;
    } cases[] = {
        {MB_OK, IDOK, false, {IDOK}},
        {MB_YESNO | MB_ICONQUESTION, IDYES, true, {IDYES, IDNO}},
        {MB_YESNO | MB_ICONQUESTION, IDNO, true, {IDYES, IDNO}},
        {MB_OK | MB_ICONERROR, IDOK, true, {IDOK}},
    };
    for (const auto& c : cases) {
        const Answer answer(c.press);
        const int result =
            ::MessageBoxW(nullptr, L"分割完成!\nSuccess!", L"Kerbolo", c.style | MB_TASKMODAL);
        // A box closed by the timeout instead of an answer stops the test here.
        ASSERT_TRUE(answer.answered());
        // MessageBoxW returns the id that was pressed, so the posted WM_COMMAND worked as a click.
        EXPECT_EQ(result, c.press);
        EXPECT_EQ(answer.seen().title, L"Kerbolo");
        EXPECT_EQ(answer.seen().text, L"分割完成!\nSuccess!");
        EXPECT_EQ(answer.seen().icon, c.icon) << c.style;
        EXPECT_EQ(answer.seen().buttons, c.buttons) << c.style;
    }
}

// Step 1 repeats until the box exists. Step 2 is true on its third call, so the last four entries
// are 2, 2, 2, 3, and at least 1 + 3 + 1 = 5 entries are recorded.
TEST(WinWindowDriving, StepsRunInOrderInsideTheModalLoopOneATick) {
    std::vector<int> ran;
    int ticksOfTheSecond = 0;
    const WhileModal steps({[&] {
                                ran.push_back(1);
                                return FindDialog(L"Steps") != nullptr;
                            },
                            [&] {
                                ran.push_back(2);
                                return ++ticksOfTheSecond == 3; // waits two ticks more
                            },
                            [&] {
                                ran.push_back(3);
                                PressButton(FindDialog(L"Steps"), IDOK);
                                return true;
                            }});
    ::MessageBoxW(nullptr, L"steps", L"Steps", MB_OK | MB_TASKMODAL);
    EXPECT_TRUE(steps.done());
    EXPECT_FALSE(steps.timedOut());
    ASSERT_GE(ran.size(), 5u);
    EXPECT_EQ(std::vector<int>(ran.end() - 4, ran.end()), (std::vector<int>{2, 2, 2, 3}));
}

TEST(WinWindowDriving, ATimedOutWatcherClosesWhatIsLeftOpen) {
    // No step ever finishes, so after 300 ms the timer closes the box through SC_CLOSE.
    const WhileModal never([] { return false; }, 300);
    const ULONGLONG start = ::GetTickCount64();
    const int result = ::MessageBoxW(nullptr, L"nobody answers", L"Left", MB_OK | MB_TASKMODAL);
    EXPECT_TRUE(never.timedOut());
    EXPECT_FALSE(never.done());
    // Closed, as its close box closes it (Windows answers IDOK for a lone OK, Wine IDCANCEL).
    EXPECT_TRUE(result == IDOK || result == IDCANCEL) << result;
    // Shows the timeout ended the box well before it would have waited for an answer.
    EXPECT_LT(::GetTickCount64() - start, 5000u);
}

TEST(WinWindowDriving, CancelsTheFileOpenDialogAndTheFolderChooser) {
    // The file dialog is found by its title, "Pick".
    const WhileModal cancelOpen([] {
        HWND dialog = FindDialog(L"Pick");
        if (!dialog)
            return false;
        PressButton(dialog, IDCANCEL);
        return true;
    });
    wchar_t file[MAX_PATH] = L"";
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.lpstrTitle = L"Pick";
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    EXPECT_FALSE(::GetOpenFileNameW(&open));
    // GetOpenFileNameW returns false both on cancel and on failure; an extended error of 0 tells
    // them apart.
    EXPECT_EQ(::CommDlgExtendedError(), 0u) << "failed rather than cancelled";
    EXPECT_TRUE(cancelOpen.done());

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const WhileModal cancelBrowse([] {
        // With no title given, the first dialog of the thread is taken: here the folder chooser,
        // since the file dialog is gone.
        HWND dialog = FindDialog();
        if (!dialog)
            return false;
        PressButton(dialog, IDCANCEL);
        return true;
    });
    BROWSEINFOW browse{};
    browse.lpszTitle = L"Folder";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    EXPECT_EQ(::SHBrowseForFolderW(&browse), nullptr);
    EXPECT_TRUE(cancelBrowse.done());
    ::CoUninitialize();
}

TEST(WinWindowDriving, PumpUntilRunsTheWatchersAndStopsAtItsTimeout) {
    bool ran = false;
    // There is no modal loop here: PumpUntil's own dispatching runs the timer, and so the step.
    const WhileModal flag([&] { return ran = true; });
    EXPECT_TRUE(PumpUntil([&] { return ran; }, 2000));
    EXPECT_TRUE(flag.done());
    const ULONGLONG start = ::GetTickCount64();
    // A condition that never comes true returns false, after at least the 100 ms asked for.
    EXPECT_FALSE(PumpUntil([] { return false; }, 100));
    EXPECT_GE(::GetTickCount64() - start, 100u);
}

// One non-modifier key press as keysProc saw it.
struct SeenKey {
    UINT message;
    WPARAM key;
    LPARAM lParam;
    bool altHeld; // GetKeyState(VK_MENU) while it was handled
};
// Filled by keysProc and cleared before each case.
std::vector<SeenKey> seenKeys;

LRESULT CALLBACK keysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The modifier keys' own presses (from TypeKey) are skipped, so each press of VK_HOME adds
    // exactly one entry. A negative GetKeyState means the key is down.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam != VK_MENU &&
        wParam != VK_CONTROL && wParam != VK_SHIFT)
        seenKeys.push_back({message, wParam, lParam, ::GetKeyState(VK_MENU) < 0});
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(WinWindowDriving, KeysReachTheFocusWindowAsTheSystemMakesThem) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = keysProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KerboloKeysTest";
    ::RegisterClassW(&windowClass);
    // TypeKey reaches only the focus window of the foreground thread, so the window is shown,
    // brought to the foreground and focused first.
    HWND window = ::CreateWindowExW(0, L"KerboloKeysTest", L"Keys", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                    100, nullptr, nullptr, nullptr, nullptr);
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    // Lets activation and focus messages be processed before checking focus.
    Pump(50);
    ASSERT_EQ(::GetFocus(), window);

    const struct {
        unsigned modifiers;
        UINT message;
        bool contextBit; // lParam bit 29: Alt held
    } cases[] = {
        {NoModifier, WM_KEYDOWN, false},
        {Alt, WM_SYSKEYDOWN, true},
        {Ctrl | Alt, WM_KEYDOWN, true},
        {Shift, WM_KEYDOWN, false},
    };
    for (const auto& c : cases) {
        // Each case runs twice: as real input and as posted messages. ReleaseKeys afterwards
        // clears the key state that a posted press leaves set.
        for (bool real : {true, false}) {
            seenKeys.clear();
            if (real)
                TypeKey(VK_HOME, c.modifiers);
            else
                PostKeyPress(window, VK_HOME, c.modifiers);
            Pump(50);
            ReleaseKeys();
            const std::string what =
                std::string(real ? "typed" : "posted") + " with " + std::to_string(c.modifiers);
            ASSERT_EQ(seenKeys.size(), 1u) << what;
            EXPECT_EQ(seenKeys[0].message, c.message) << what;
            EXPECT_EQ(seenKeys[0].key, WPARAM{VK_HOME}) << what;
            EXPECT_EQ((seenKeys[0].lParam >> 29 & 1) != 0, c.contextBit) << what;
            EXPECT_EQ(seenKeys[0].altHeld, (c.modifiers & Alt) != 0) << what;
            // The mask keeps bits 0-24: repeat count, scan code and extended flag.
            EXPECT_EQ(seenKeys[0].lParam & 0x1FFFFFF, KeyLParam(VK_HOME, false, false) & 0x1FFFFFF)
                << what << ": repeat count, scan code and extended flag";
        }
    }
    ::DestroyWindow(window);
}

// What `text` looks like in `face` at 11 pixels: its pixels, white on black.
std::vector<std::uint32_t> drawn(const wchar_t* face, const std::wstring& text) {
    // A 40×20 top-down 32-bit bitmap; the text is drawn white on black at (2, 2), without
    // antialiasing, so equal glyphs give equal pixels.
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 40;
    format.bmiHeader.biHeight = -20;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ beforeBitmap = ::SelectObject(dc, bitmap);
    LOGFONTW look{};
    look.lfHeight = -11;
    look.lfQuality = NONANTIALIASED_QUALITY;
    lstrcpynW(look.lfFaceName, face, LF_FACESIZE);
    HFONT font = ::CreateFontIndirectW(&look);
    HGDIOBJ beforeFont = ::SelectObject(dc, font);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::ExtTextOutW(dc, 2, 2, ETO_OPAQUE, nullptr, text.c_str(), UINT(text.size()), nullptr);
    ::GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(from, from + 40 * 20);
    ::SelectObject(dc, beforeFont);
    ::DeleteObject(font);
    ::SelectObject(dc, beforeBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixels;
}

// The prefix's fonts: the UI faces draw Chinese characters (through the linked font), not the
// box of a missing glyph, whatever code page the prefix last ran in (Wine rewrites some links
// when it changes); a Chinese face asked for by name with GB2312_CHARSET is a CJK font.
TEST(WinWindowDriving, TheTestPrefixDrawsChineseInTheUiFonts) {
    // For each UI face, a Chinese character has to differ from a space (something was drawn) and
    // from a private-use character (it is not the missing-glyph box).
    for (const wchar_t* face : {L"MS Shell Dlg", L"MS Shell Dlg 2", L"Tahoma",
                                L"Microsoft Sans Serif", L"Segoe UI", L"Arial"}) {
        const auto chinese = drawn(face, L"分");
        const auto missing = drawn(face, L"\xE000"); // a private character no font has
        const auto blank = drawn(face, L" ");
        EXPECT_TRUE(chinese != blank) << "nothing drawn in " << face;
        EXPECT_TRUE(chinese != missing) << "the missing glyph in " << face;
    }
    HDC dc = ::CreateCompatibleDC(nullptr);
    // Each Chinese face is asked for by name with GB2312_CHARSET. The metrics must report that
    // charset, and GGI_MARK_NONEXISTING_GLYPHS makes a missing glyph 0xFFFF, so both characters
    // have to be in the font.
    for (const wchar_t* face : {L"宋体", L"SimSun"}) {
        LOGFONTW look{};
        look.lfHeight = -12;
        look.lfCharSet = GB2312_CHARSET;
        lstrcpynW(look.lfFaceName, face, LF_FACESIZE);
        HFONT font = ::CreateFontIndirectW(&look);
        HGDIOBJ before = ::SelectObject(dc, font);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        WORD glyphs[2] = {};
        ::GetGlyphIndicesW(dc, L"分割", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
        EXPECT_EQ(metrics.tmCharSet, GB2312_CHARSET);
        EXPECT_NE(glyphs[0], 0xFFFF);
        EXPECT_NE(glyphs[1], 0xFFFF);
        ::SelectObject(dc, before);
        ::DeleteObject(font);
    }
    ::DeleteDC(dc);
}

} // namespace
