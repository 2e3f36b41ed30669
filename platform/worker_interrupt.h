#pragma once
// Lets one thread cut another's blocking call short, such as a write to a pipe whose reader has
// stopped reading: the call returns as interrupted, and the caller looks at its stop request.

#include <memory>

namespace platform {

class WorkerInterrupt {
public:
    WorkerInterrupt();
    ~WorkerInterrupt();
    WorkerInterrupt(const WorkerInterrupt&) = delete;
    WorkerInterrupt& operator=(const WorkerInterrupt&) = delete;

    // Called on the worker thread: from Enter to Leave, Interrupt reaches that thread.
    void Enter();
    void Leave();
    // From any thread but the worker's. Does nothing outside Enter and Leave. A call that lands
    // between two blocking calls is lost, so a caller that waits for the worker repeats it.
    void Interrupt();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// From now on a write to a pipe whose reader has gone fails with its error, which is reported as
// any other write error, instead of ending the program without a word.
void IgnoreBrokenPipes();

} // namespace platform
