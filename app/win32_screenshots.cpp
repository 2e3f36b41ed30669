// Saves pictures of the Win32 window as the screen shows it: both pages in both languages, the
// About box with its photograph and the progress window, as 24-bit bitmaps:
//   kerbolo-screenshots.exe OUTPUT_FOLDER
// (scripts/screenshots.sh runs it under Wine on a virtual display and makes PNGs of them).

#include "platform/locale_facts.h"
#include "ui/win32/Main.h"
#include "ui/win32/about.h"
#include "ui/win32/controls.h"
#include "ui/win32/progress_window.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

// The output folder from the one argument; save joins each file name onto it with a backslash.
std::wstring folder;

// Drains the queue through win32_ui::Process every 10 ms for `ms` milliseconds, so layout and
// painting finish before a picture, e.g. pump(400) after a page switch.
void pump(int ms) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (::GetTickCount64() < end) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            win32_ui::Process(message);
        ::Sleep(10);
    }
}

// The window as the screen shows it, its frame included.
bool save(HWND window, const wchar_t* name) {
    // Copies from the screen rather than from the window's own drawing, so whatever covers the
    // window's rectangle appears too.
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // A positive height makes a bottom-up bitmap, the row order a .bmp file keeps, so the bits are
    // written as they are: 24 bits per pixel, uncompressed.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::SelectObject(memory, old);
    // Rows are padded to a multiple of 4 bytes: a 101-pixel row takes 303 bytes, rounded up to
    // 304.
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(height);
    // The type word, the file's total size, two reserved zeros, and the pixels' offset right after
    // the two headers, as a 24-bit bitmap has no colour table.
    BITMAPFILEHEADER header{
        0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0,
        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    const std::wstring path = folder + L"\\" + name;
    // CREATE_ALWAYS replaces a picture left by an earlier run.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // The writes stop at the first failure; the handle is closed either way.
    const bool saved =
        file != INVALID_HANDLE_VALUE &&
        ::WriteFile(file, &header, sizeof header, &written, nullptr) &&
        ::WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) &&
        ::WriteFile(file, bits, size, &written, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // Prints "wrote" or "FAILED" with the path; the callers fold the result into the exit code.
    std::printf("%s %ls\n", saved ? "wrote" : "FAILED", path.c_str());
    return saved;
}

// Calls `step` every 50 ms from inside whatever modal loop runs, until it returns true.
struct Watch {
    // One step at a time: a new Watch replaces an earlier step. A thread timer has no window, so
    // any loop that dispatches its WM_TIMER calls tick.
    static inline std::function<bool()> step;
    static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (step && step()) {
            ::KillTimer(nullptr, id);
            step = {};
        }
    }
    explicit Watch(std::function<bool()> what) {
        step = std::move(what);
        ::SetTimer(nullptr, 0, 50, &tick);
    }
};

// Stops the enumeration at the first visible window of class #32770, the system's dialog class,
// storing it through `result`.
BOOL CALLBACK takeDialog(HWND window, LPARAM result) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    if (::IsWindowVisible(window) && std::wstring(name) == L"#32770") {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

// Looks only at this thread's top-level windows; nullptr when no dialog is up.
HWND findDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &takeDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Shows the About box, reveals its photograph as Alt+Home does, saves it and closes it.
bool saveAbout(TMainf& window, const wchar_t* name) {
    bool saved = false;
    int ticks = 0;
    Watch watch([&] {
        HWND box = findDialog();
        // Only a dialog owned by the main window counts, so any other box is left alone.
        if (!box || ::GetWindow(box, GW_OWNER) != window.Handle())
            return false;
        // Panels are shown directly as Alt+Home would; ten 50 ms ticks give the box about half a
        // second to paint.
        for (const int panel : {TAboutBox::Panel3Id, TAboutBox::Panel2Id})
            ::ShowWindow(::GetDlgItem(box, panel), SW_SHOW);
        if (++ticks < 10) // painted
            return false;
        saved = save(box, name);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    ::SendMessageW(window.Handle(), WM_COMMAND, TMainf::About1, 0);
    return saved;
}

// Runs a real split slowed down enough to show the progress window, saves the window once it
// has been up a while, cancels the split and answers its message.
bool saveProgress(TMainf& window, const std::wstring& source, const wchar_t* name) {
    // 64 MiB (64 << 20) made by moving the end of the file, with no data written.
    HANDLE file =
        ::CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = 64 << 20;
    const bool made = file != INVALID_HANDLE_VALUE && ::SetFilePointerEx(file, size, nullptr, 0) &&
                      ::SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (!made)
        return false;
    window.SetActivePage(0);
    ::SetWindowTextW(window.Edit1, source.c_str());
    ::SetWindowTextW(window.Edit4, L"1024");
    // 40 ms per step here, so the split lasts past the 2.5 s wait below.
    window.AfterProgressForTests = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    bool saved = false;
    const ULONGLONG start = ::GetTickCount64();
    Watch watch([&] {
        // Two phases: first the progress window is saved after 2.5 s and cancelled. Then the next
        // dialog, the "Cancelled." message, gets OK and the step returns true, ending the timer.
        if (!saved) {
            ProgressWindow* progress = window.Progress();
            if (!progress || ::GetTickCount64() - start < 2500)
                return false;
            saved = save(progress->Handle(), name);
            ::PostMessageW(progress->Handle(), WM_COMMAND, IDCANCEL, 0);
            return false;
        }
        HWND box = findDialog(); // "Cancelled."
        if (!box)
            return false;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    ::SendMessageW(window.SpeedButton2, BM_CLICK, 0, 0);
    window.AfterProgressForTests = {};
    ::DeleteFileW(source.c_str());
    return saved;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Exactly one argument, the folder; anything else is wrong usage with status 2.
    if (argc != 2) {
        std::fputs("usage: kerbolo-screenshots OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    folder = argv[1];
    platform::ReadLocaleFacts();
    TMainf window;
    window.EndsProgram = false;
    window.FormCreate();
    window.Show();
    // Gives the new window time to appear and paint before the first picture.
    pump(800);
    bool all = true;
    for (const bool chinese : {false, true}) {
        chinese ? window.cn() : window.en();
        // The Chinese pages with a Chinese name (视频\家庭录像.mp4): every name is Unicode.
        const std::wstring movie =
            chinese ? L"C:\\\u89c6\u9891\\\u5bb6\u5ead\u5f55\u50cf.mp4" : L"C:\\video\\movie.avi";
        ::SetWindowTextW(window.Edit1, movie.c_str());
        ::SetWindowTextW(window.Edit4, L"1400");
        ::SetWindowTextW(window.Edit2, (movie + L".3h0").c_str());
        ::SetWindowTextW(window.Edit3, movie.c_str());
        window.SetActivePage(0);
        pump(400);
        all &= save(window.Handle(), chinese ? L"windows-split-cn.bmp" : L"windows-split-en.bmp");
        window.SetActivePage(1);
        pump(400);
        all &= save(window.Handle(), chinese ? L"windows-join-cn.bmp" : L"windows-join-en.bmp");
        // The source is made in the output folder and deleted after its split.
        all &= saveProgress(window, folder + L"\\movie.avi",
                            chinese ? L"windows-progress-cn.bmp" : L"windows-progress-en.bmp");
    }
    // The About box is pictured once, in English.
    window.en();
    all &= saveAbout(window, L"windows-about-photo.bmp");
    return all ? 0 : 1;
}
