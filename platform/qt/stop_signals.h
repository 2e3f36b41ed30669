#pragma once
// The signals that ask a process to stop (INT, TERM, HUP) close a window instead, so that its
// close handling can cancel an action and clean up before the program ends.

#include <memory>

class QWidget;

namespace platform {

// From now on each of those signals closes `window` on its thread; until the returned handle
// is destroyed.
class StopSignalsClose {
public:
    explicit StopSignalsClose(QWidget* window);
    ~StopSignalsClose(); // the signals' former handling again
    StopSignalsClose(const StopSignalsClose&) = delete;
    StopSignalsClose& operator=(const StopSignalsClose&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
