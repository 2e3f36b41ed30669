#pragma once
// Driving real windows from a test, on the test's own thread: while a modal loop runs
// (MessageBoxW, the common dialogs, a window's own modal box), a thread timer runs the test's
// steps from inside that loop. Under Wine's null graphics driver the windows are real (created,
// sized, activated, painted) but nothing is displayed: input comes from SendInput and
// SetCursorPos (which the null driver delivers), or as messages sent to one window.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win_driving {

// Processes this thread's messages for `ms` milliseconds.
void Pump(int ms);
// Processes this thread's messages until `done` is true (checked between messages and at least
// every 10 ms) or `timeoutMs` have passed; whether `done` became true.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// One step of a test run from inside a modal loop: true when it is done and the next may run.
using Step = std::function<bool()>;

// Runs steps, one at a time, from a thread timer (20 ms) whose procedure whatever modal loop
// runs on this thread dispatches: a step that returns false runs again on the next tick. Posted
// messages (keys) are processed by the loop between two ticks, so a step that posts and the next
// one that checks see the loop's own handling. A step is never entered again from a loop it
// starts itself. After `timeoutMs` the remaining steps are dropped and every enabled top-level
// window of the thread gets SC_CLOSE, so that a test that failed ends instead of hanging.
class WhileModal {
public:
    explicit WhileModal(Step step, int timeoutMs = 15000);
    explicit WhileModal(std::vector<Step> steps, int timeoutMs = 15000);
    ~WhileModal();
    WhileModal(const WhileModal&) = delete;
    WhileModal& operator=(const WhileModal&) = delete;

    bool done() const;     // every step returned true
    bool timedOut() const; // the time ran out first

    struct State;

private:
    std::shared_ptr<State> state_;
};

// This thread's visible top-level windows, topmost first.
std::vector<HWND> ThreadWindows();
// A visible top-level window of `processId` (another program) of `className`, once it has one
// (looked for every 100 ms up to `timeoutMs`); null when none came.
HWND WindowOfProcess(DWORD processId, const std::wstring& className, int timeoutMs = 30000);
// Every visible window under `window`, its children's children too.
std::vector<HWND> ChildrenOf(HWND window);
// The first visible dialog (class "#32770") of this thread, with `title` when one is given.
HWND FindDialog(const std::wstring& title = {});
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);

// What a message box shows.
struct MessageBoxSeen {
    std::wstring title;
    std::wstring text;        // the static of id 0xFFFF
    bool icon = false;        // an icon shown (Windows: static 0x0014; Wine: stc1)
    std::vector<int> buttons; // the ids of its visible buttons (IDOK, IDYES, ...)
};
MessageBoxSeen ReadMessageBox(HWND box);

// Presses `id` of `dialog` as a click does: WM_COMMAND (id, BN_CLICKED) posted to the dialog.
void PressButton(HWND dialog, int id);

// When the next message box of this thread appears (within `timeoutMs`), records what it shows
// and presses `button` (IDOK, IDYES, IDNO, ...).
class Answer {
public:
    explicit Answer(int button, int timeoutMs = 15000);
    bool answered() const { return watcher_.done(); }
    const MessageBoxSeen& seen() const { return *seen_; }

private:
    std::shared_ptr<MessageBoxSeen> seen_;
    WhileModal watcher_;
};

// Modifier keys held during a key press.
enum Modifier : unsigned { NoModifier = 0, Shift = 1, Ctrl = 2, Alt = 4 };

// The lParam of a key message as the system builds it: repeat count 1, the key's scan code, the
// extended flag for the navigation and arrow keys, the context code (bit 29) when Alt is held,
// and for a release the previous-state and transition bits.
LPARAM KeyLParam(UINT key, bool alt, bool release);
// Real input, as a keyboard gives it: SendInput presses the modifiers, then the key, then lets
// go of them in reverse order. Wine's null driver delivers it to the focus window of the
// foreground thread, with the key state, the kind of message (WM_SYSKEYDOWN for Alt without
// Ctrl) and the lParam as the system makes them; the loop that runs processes it. Needs a window
// of this thread in the foreground (a modal box just shown is).
void TypeKey(UINT key, unsigned modifiers = NoModifier);
// A key press posted to `target`, for a window that is not the focus one: WM_SYSKEYDOWN /
// WM_SYSKEYUP when Alt is held without Ctrl, WM_KEYDOWN / WM_KEYUP otherwise. The thread's key
// state is set first (SetKeyboardState) so that GetKeyState reports the modifiers while the loop
// processes them; it stays so until the next PostKeyPress or ReleaseKeys (a posted message does
// not change the key state).
void PostKeyPress(HWND target, UINT key, unsigned modifiers = NoModifier);
void ReleaseKeys();

// Real pointer: the cursor put at `at` (client coordinates of `window`) with SetCursorPos; the
// system then sends the hit test, WM_SETCURSOR and WM_MOUSEMOVE to the window under it, as the
// loop that runs processes the move.
void PointAt(HWND window, POINT at);
// The pointer's messages sent straight to `window` (client coordinates), whatever lies there:
// WM_SETCURSOR then WM_MOUSEMOVE.
void MoveMouse(HWND window, POINT at);
// A left click at `at`: press and release, sent.
void Click(HWND window, POINT at);

// A window's client area as it paints it into memory: WM_PRINT to it and to each visible child,
// each into a DC of its own (Wine's controls clip to their rectangle in device coordinates), put
// together in the z-order. Under the null driver a BitBlt from a window's DC reads back no drawn
// pixels (a flat grey), and Wine's PrintWindow draws no children. Rows top to bottom, 0x00RRGGBB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};
Pixels Capture(HWND window);
// Writes them as a 24-bit BMP (to look at).
bool WriteBmp(const Pixels& pixels, const std::wstring& path);

} // namespace win_driving
