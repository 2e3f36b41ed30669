/*
 * Drives windows on the test's own thread: pumping messages, running test steps from a thread
 * timer inside whatever modal loop is active, finding and reading windows and message boxes,
 * making key and pointer input, and capturing what windows paint. WhileModal keeps its State in a
 * shared pointer and files a weak pointer to it in a process-wide map under its timer id; the
 * timer procedure finds the State there, runs at most one step a tick, and stops the timer when
 * the steps end or the deadline passes. Answer is a WhileModal with one step that reads and
 * answers a message box. Capture puts together the WM_PRINT output of a window and of its visible
 * children, recursively.
 */
#include "window_driving.h"

#include "ui/win32/message_loop.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace win_driving {

// The condition is never true, so this returns only at the timeout: Pump(50) processes messages
// for about 50 ms.
void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// done() is checked before anything is processed, so a condition that is already true returns at
// once, and a timeout of 0 still checks it once.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (done())
            return true;
        // The deadline is only checked between batches of messages, so one long batch can run past
        // it.
        if (::GetTickCount64() >= end)
            return false;
        MSG message;
        // Every queued message is processed, then the thread waits up to 10 ms for new input.
        // WM_TIMER comes through here too, so WhileModal steps run inside PumpUntil just as they
        // do inside a modal loop.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so that an outer loop waiting for it still sees it and ends.
            // The result is then whatever done() says, not a plain false.
            if (message.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return done();
            }
            // As the program's own loops do: its keyboard filters first (F1, Tab, Enter).
            win32_ui::Process(message);
            // Checked after each message, so a step's effect ends the wait without draining the
            // rest of the queue.
            if (done())
                return true;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// ---- The timer-driven steps ----

struct WhileModal::State {
    // The steps in order; each stays in place, and `next` walks through them.
    std::vector<Step> steps;
    // Index of the step that runs on the next tick; it equals steps.size() once all of them
    // returned true.
    std::size_t next = 0;
    // Absolute GetTickCount64 value; once it passes, tick gives up and closes the windows.
    ULONGLONG deadline = 0;
    // The id SetTimer returned, and the key in watchers(); 0 once stopped.
    UINT_PTR timer = 0;
    // Set while a step runs, so a tick that a modal loop opened by that step dispatches returns
    // without entering another step.
    bool running = false; // inside a step
    bool timedOut = false;
};

namespace {

// Thread timers carry no data: each is found again by its id.
std::map<UINT_PTR, std::weak_ptr<WhileModal::State>>& watchers() {
    // One map for the process, keyed by timer id. The weak pointers let a tick find a State
    // without keeping it alive.
    static std::map<UINT_PTR, std::weak_ptr<WhileModal::State>> all;
    return all;
}

void stop(WhileModal::State& state) {
    // A timer of 0 means it is already stopped, so calling this a second time (the destructor
    // after completion or timeout) does nothing.
    if (state.timer) {
        ::KillTimer(nullptr, state.timer);
        watchers().erase(state.timer);
        state.timer = 0;
    }
}

// ThreadWindows gives only visible top-level windows, and disabled ones (such as the owner of a
// modal box) are skipped. SC_CLOSE is posted, so each window closes when the running loop
// processes it.
void closeEveryWindow() {
    for (HWND window : ThreadWindows())
        if (::IsWindowEnabled(window))
            ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD) {
    // An id that is not in the map belongs to no live watcher and is killed, so it fires no more.
    const auto found = watchers().find(timer);
    if (found == watchers().end()) {
        ::KillTimer(nullptr, timer);
        return;
    }
    const std::shared_ptr<WhileModal::State> state = found->second.lock();
    // A destroyed State, or a step still running further down the stack, makes this tick do
    // nothing.
    if (!state || state->running)
        return;
    // The deadline is checked before a step runs, so no step starts after it.
    if (::GetTickCount64() >= state->deadline) {
        state->timedOut = true;
        stop(*state);
        closeEveryWindow();
        return;
    }
    // A step that returns false leaves `next` unchanged and runs again on the next tick. For
    // example, a step that is true on its third call runs on three ticks.
    state->running = true;
    // One step a tick: what it posted is processed by the loop before the next one runs.
    if (state->next < state->steps.size() && state->steps[state->next]())
        ++state->next;
    state->running = false;
    // With an empty step list, next (0) already equals size (0), so the first tick only stops the
    // timer, and done() is true from the start.
    if (state->next == state->steps.size())
        stop(*state);
}

} // namespace

WhileModal::WhileModal(Step step, int timeoutMs)
    : WhileModal(std::vector<Step>{std::move(step)}, timeoutMs) {}

// SetTimer with no window and id 0 makes a new thread timer, whose procedure any loop on this
// thread calls through DispatchMessage. It starts here, so the WhileModal has to exist before the
// modal call, on the same thread.
WhileModal::WhileModal(std::vector<Step> steps, int timeoutMs) : state_(std::make_shared<State>()) {
    state_->steps = std::move(steps);
    state_->deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    state_->timer = ::SetTimer(nullptr, 0, 20, tick);
    // The map holds only a weak reference; state_ owns the State.
    watchers()[state_->timer] = state_;
}

// Stops the timer unless a tick already did, so no step runs after the WhileModal is gone.
WhileModal::~WhileModal() {
    stop(*state_);
}

bool WhileModal::done() const {
    return state_->next == state_->steps.size();
}

bool WhileModal::timedOut() const {
    return state_->timedOut;
}

// ---- Windows and dialogs ----

namespace {

// Returning TRUE always carries on the enumeration; invisible windows are left out.
BOOL CALLBACK collect(HWND window, LPARAM into) {
    if (::IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Polls every 100 ms. With a timeout of 0 it looks once and returns.
HWND WindowOfProcess(DWORD processId, const std::wstring& className, int timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        std::vector<HWND> windows;
        ::EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
        for (HWND window : windows) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == processId && ::IsWindowVisible(window) && ClassOf(window) == className)
                return window;
        }
        if (::GetTickCount64() >= end)
            return nullptr;
        ::Sleep(100);
    }
}

// EnumChildWindows goes down into children's children as well, not only the direct children.
std::vector<HWND> ChildrenOf(HWND window) {
    std::vector<HWND> children;
    ::EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&children));
    return children;
}

// Longer class names are cut to 255 characters plus the terminator.
std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window) {
    // One extra character makes room for the terminator. The string is then cut to the count
    // GetWindowTextW copied, which can be less than the reported length.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// An empty title matches any dialog; the first one in ThreadWindows' order wins.
HWND FindDialog(const std::wstring& title) {
    for (HWND window : ThreadWindows())
        if (ClassOf(window) == L"#32770" && (title.empty() || TextOf(window) == title))
            return window;
    return nullptr;
}

MessageBoxSeen ReadMessageBox(HWND box) {
    MessageBoxSeen seen;
    seen.title = TextOf(box);
    // Without a 0xFFFF static, `text` stays empty.
    if (HWND text = ::GetDlgItem(box, 0xFFFF))
        seen.text = TextOf(text);
    // GW_CHILD and GW_HWNDNEXT walk only the direct children, in z-order, so button ids come out
    // in that order, for example {IDYES, IDNO}.
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child))
            continue;
        const std::wstring kind = ClassOf(child);
        if (kind == L"Button")
            seen.buttons.push_back(::GetDlgCtrlID(child));
        // Windows gives the icon the id 0x0014, Wine stc1 (0x0440) and keeps it, empty, in a box
        // without one: known by its style and its picture instead.
        if (_wcsicmp(kind.c_str(), L"Static") == 0 &&
            (::GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            ::SendMessageW(child, STM_GETICON, 0, 0))
            seen.icon = true;
    }
    return seen;
}

// Posted rather than sent, so the dialog handles the press in its own loop after the timer
// procedure has returned. lParam is the button's handle, as a real click gives it.
void PressButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// seen_ is declared before watcher_, so it already exists when the lambda copies it. The step
// stays false until a dialog with a 0xFFFF static (a message box, unlike other #32770 dialogs)
// appears; it records the box before pressing, while the box is still there.
Answer::Answer(int button, int timeoutMs)
    : seen_(std::make_shared<MessageBoxSeen>()), watcher_(
                                                     [seen = seen_, button] {
                                                         HWND box = FindDialog();
                                                         if (!box || !::GetDlgItem(box, 0xFFFF))
                                                             return false;
                                                         *seen = ReadMessageBox(box);
                                                         PressButton(box, button);
                                                         return true;
                                                     },
                                                     timeoutMs) {}

// ---- Keys and the pointer ----

LPARAM KeyLParam(UINT key, bool alt, bool release) {
    // Scan code from the current keyboard layout.
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    bool extended = false;
    switch (key) {
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        extended = true;
        break;
    default:
        break;
    }
    // Bits 0-15 hold the repeat count and bits 16-23 the scan code. For example, releasing an
    // extended key with scan 0x47 while Alt is held gives 0x01470001 | 1<<29 | 1<<30 | 1<<31 =
    // 0xE1470001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (extended)
        lParam |= LPARAM{1} << 24;
    if (alt)
        lParam |= LPARAM{1} << 29;
    if (release)
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lParam;
}

namespace {

// Replaces the whole 256-byte key state, so every key that is not a requested modifier reads as
// up. 0x80 marks a key as down, set on both the generic and the left-hand code.
void holdKeys(unsigned modifiers) {
    BYTE state[256] = {};
    const auto hold = [&](bool held, std::initializer_list<int> keys) {
        for (int key : keys)
            state[key] = held ? 0x80 : 0;
    };
    hold(modifiers & Shift, {VK_SHIFT, VK_LSHIFT});
    hold(modifiers & Ctrl, {VK_CONTROL, VK_LCONTROL});
    hold(modifiers & Alt, {VK_MENU, VK_LMENU});
    ::SetKeyboardState(state);
}

} // namespace

void PostKeyPress(HWND target, UINT key, unsigned modifiers) {
    holdKeys(modifiers);
    // With Ctrl+Alt the message is WM_KEYDOWN, but the lParam still has the Alt context bit.
    const bool alt = modifiers & Alt;
    const bool system = alt && !(modifiers & Ctrl);
    ::PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, KeyLParam(key, alt, false));
    ::PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, key, KeyLParam(key, alt, true));
}

// All the events go into one SendInput call, so no other input falls between them. The extended
// flag is taken from KeyLParam's bit 24, so both functions use the same list of extended keys.
void TypeKey(UINT key, unsigned modifiers) {
    std::vector<INPUT> inputs;
    const auto press = [&](UINT virtualKey, bool release) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(virtualKey);
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        if (KeyLParam(virtualKey, false, false) & (LPARAM{1} << 24))
            input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        if (release)
            input.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(input);
    };
    std::vector<UINT> held;
    if (modifiers & Ctrl)
        held.push_back(VK_CONTROL);
    if (modifiers & Shift)
        held.push_back(VK_SHIFT);
    if (modifiers & Alt)
        held.push_back(VK_MENU);
    // Pressed in the order Ctrl, Shift, Alt, and released in reverse after the key.
    for (UINT modifier : held)
        press(modifier, false);
    press(key, false);
    press(key, true);
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
        press(*modifier, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Clears the state that PostKeyPress set; typed input releases its own modifiers.
void ReleaseKeys() {
    holdKeys(NoModifier);
}

// Client coordinates become screen ones; the messages come later, through the running loop.
void PointAt(HWND window, POINT at) {
    ::ClientToScreen(window, &at);
    ::SetCursorPos(at.x, at.y);
}

// SendMessageW is synchronous: the window has handled both messages before this returns, with no
// loop needed. MAKELPARAM keeps 16 bits of each coordinate.
void MoveMouse(HWND window, POINT at) {
    ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ::SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
}

// wParam is MK_LBUTTON on the press and 0 on the release, when no button is down.
void Click(HWND window, POINT at) {
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// ---- Pixels ----

namespace {

// Negative sizes become 0, giving an empty picture; every pixel starts at 0 (black).
Pixels blank(int width, int height) {
    Pixels pixels;
    pixels.width = std::max(width, 0);
    pixels.height = std::max(height, 0);
    pixels.rgb.assign(std::size_t(pixels.width) * pixels.height, 0);
    return pixels;
}

// What `window` paints of itself (its frame too when `withFrame`), into a DC of its own: the
// controls clip themselves to their client rectangle in device coordinates (Wine's do), so
// each is printed at the DC's origin and then copied into its place.
Pixels printed(HWND window, bool withFrame) {
    // With the frame, the window rectangle is moved to the origin, so right and bottom are its
    // width and height, as they are for a client rectangle.
    RECT area;
    if (withFrame) {
        ::GetWindowRect(window, &area);
        ::OffsetRect(&area, -area.left, -area.top);
    } else {
        ::GetClientRect(window, &area);
    }
    Pixels pixels = blank(area.right, area.bottom);
    // A zero-sized area returns before any DC or bitmap is made.
    if (pixels.rgb.empty())
        return pixels;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = pixels.width;
    format.bmiHeader.biHeight = -pixels.height; // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DC's first bitmap is kept so it can be selected back before the DIB is deleted.
    HGDIOBJ before = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                   PRF_CLIENT | PRF_ERASEBKGND | (withFrame ? PRF_NONCLIENT : 0));
    ::GdiFlush();
    // Runs after GdiFlush, so batched drawing has reached the bits. A 32-bit DIB stores blue,
    // green, red, then an unused byte; read as little-endian words and masked, each pixel is
    // 0x00RRGGBB.
    const auto* from = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.rgb.size(); ++i)
        pixels.rgb[i] = from[i] & 0xFFFFFF;
    ::SelectObject(dc, before);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixels;
}

void paste(Pixels& into, const Pixels& picture, int left, int top) {
    // Clipped on both sides. For example, a picture 10 wide pasted at left -3 into a width of 5
    // copies its columns 3 to 7 into columns 0 to 4.
    for (int y = std::max(0, -top); y < picture.height && top + y < into.height; ++y)
        for (int x = std::max(0, -left); x < picture.width && left + x < into.width; ++x)
            into.rgb[std::size_t(top + y) * into.width + std::size_t(left + x)] = picture.at(x, y);
}

// `window` with its visible children over it, bottom of the z-order first.
Pixels composed(HWND window, bool withFrame) {
    // `origin` is the screen point of the picture's top-left corner, so the children's screen
    // rectangles can be turned into offsets in it.
    Pixels pixels = printed(window, withFrame);
    POINT origin{0, 0};
    if (withFrame) {
        RECT frame;
        ::GetWindowRect(window, &frame);
        origin = POINT{frame.left, frame.top};
    } else {
        ::ClientToScreen(window, &origin);
    }
    std::vector<HWND> children;
    // GW_CHILD starts at the top of the z-order. After the reversal the bottom child is pasted
    // first, and the children above it overwrite it.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child))
            children.push_back(child);
    std::reverse(children.begin(), children.end());
    for (HWND child : children) {
        RECT frame;
        ::GetWindowRect(child, &frame);
        // Each child is captured with its frame and with its own children, recursively.
        paste(pixels, composed(child, true), frame.left - origin.x, frame.top - origin.y);
    }
    return pixels;
}

} // namespace

// The client area only; the top window's own frame is left out.
Pixels Capture(HWND window) {
    return composed(window, false);
}

bool WriteBmp(const Pixels& pixels, const std::wstring& path) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16.
    const int rowBytes = (pixels.width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = pixels.width;
    info.biHeight = pixels.height; // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes * pixels.height);
    FILE* out = ::_wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes), 0);
    // A positive biHeight means bottom-up, so the last row of the picture is written first.
    for (int y = pixels.height - 1; y >= 0; --y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t pixel = pixels.at(x, y);
            // A 24-bit BMP stores blue, green, red for each pixel.
            row[std::size_t(x) * 3] = pixel & 0xFF;
            row[std::size_t(x) * 3 + 1] = (pixel >> 8) & 0xFF;
            row[std::size_t(x) * 3 + 2] = (pixel >> 16) & 0xFF;
        }
        std::fwrite(row.data(), row.size(), 1, out);
    }
    return std::fclose(out) == 0;
}

} // namespace win_driving
