#include "platform/worker_interrupt.h"

#include <csignal>
#include <mutex>
#include <pthread.h>

namespace platform {
namespace {

// A signal of its own, caught by a handler that does nothing: without SA_RESTART the blocking
// call it lands in returns EINTR instead of going on.
const int InterruptSignal = SIGUSR2;

void onInterrupt(int) {}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(InterruptSignal, &action, nullptr);
    });
}

} // namespace

struct WorkerInterrupt::State {
    std::mutex mutex;
    bool inside = false;
    pthread_t thread{};
};

WorkerInterrupt::WorkerInterrupt() : state_(std::make_unique<State>()) {
    installHandler();
}

WorkerInterrupt::~WorkerInterrupt() = default;

void WorkerInterrupt::Enter() {
    const std::lock_guard lock(state_->mutex);
    state_->thread = ::pthread_self();
    state_->inside = true;
}

void WorkerInterrupt::Leave() {
    const std::lock_guard lock(state_->mutex);
    state_->inside = false;
}

void WorkerInterrupt::Interrupt() {
    // Under the lock the thread cannot have left, so the signal never reaches a thread that is
    // gone.
    const std::lock_guard lock(state_->mutex);
    if (state_->inside)
        ::pthread_kill(state_->thread, InterruptSignal);
}

void IgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace platform
