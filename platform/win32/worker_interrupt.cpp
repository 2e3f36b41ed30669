#include "platform/worker_interrupt.h"

#include <mutex>
#include <windows.h>

namespace platform {

// The system cancels a thread's blocking read or write on request (CancelSynchronousIo): the
// call fails as aborted, and the caller looks at its stop request.
struct WorkerInterrupt::State {
    std::mutex mutex;
    HANDLE thread = nullptr; // a handle of the worker's own, from Enter to Leave
};

WorkerInterrupt::WorkerInterrupt() : state_(std::make_unique<State>()) {}

WorkerInterrupt::~WorkerInterrupt() {
    Leave();
}

void WorkerInterrupt::Enter() {
    const std::lock_guard lock(state_->mutex);
    HANDLE self = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          THREAD_TERMINATE, FALSE, 0))
        state_->thread = self;
}

void WorkerInterrupt::Leave() {
    const std::lock_guard lock(state_->mutex);
    if (state_->thread)
        ::CloseHandle(state_->thread);
    state_->thread = nullptr;
}

void WorkerInterrupt::Interrupt() {
    // Under the lock the handle stays open, so it never names a thread that is gone.
    const std::lock_guard lock(state_->mutex);
    if (state_->thread)
        ::CancelSynchronousIo(state_->thread);
}

// A write to a pipe whose reader has gone fails with its error here: there is no signal to
// ignore.
void IgnoreBrokenPipes() {}

} // namespace platform
