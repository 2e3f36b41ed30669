#pragma once
// The signals that ask a process to stop (INT, TERM, HUP) close a window instead, so that its
// close handling can cancel an action and clean up before the program ends; then every box and
// dialog open is closed too, so the program can end at any moment.

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// From now on each of those signals closes `window` on its thread; until the returned handle
// is destroyed.
class StopSignalsClose {
public:
    // `then`, when given, is called with exitStatus() once the window and the boxes are closed
    // (the program's entry point ends its event loops there).
    explicit StopSignalsClose(QWidget* window, std::function<void(int exitStatus)> then = {});
    ~StopSignalsClose(); // the signals' former handling again
    // The status the program ends with for the signal that came, as the command line's: 128 +
    // its number; 0 while none came.
    int exitStatus() const;
    StopSignalsClose(const StopSignalsClose&) = delete;
    StopSignalsClose& operator=(const StopSignalsClose&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
