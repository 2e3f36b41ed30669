/*
 * Turns INT, TERM and HUP into a close of one widget through a socket pair: the handler writes a
 * byte to one end, and a notifier on the other end, run by the event loop of the thread that built
 * it, drains the pair and closes the window. The constructor keeps the former actions; the
 * destructor restores them and closes both ends.
 */
#include "platform/qt/stop_signals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// A signal handler may only write to a descriptor; the window's thread reads the other end.
int signalWriteEnd = -1;

void onStopSignal(int) {
    // write may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
    errno = saved;
}

constexpr std::array<int, 3> StopSignals{SIGINT, SIGTERM, SIGHUP};

} // namespace

struct StopSignalsClose::State {
    int ends[2] = {-1, -1};
    std::array<struct sigaction, StopSignals.size()> former{};
    QSocketNotifier* notifier = nullptr;
    QPointer<QWidget> window;
};

StopSignalsClose::StopSignalsClose(QWidget* window) : state_(std::make_unique<State>()) {
    state_->window = window;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, state_->ends) != 0)
        return;
    signalWriteEnd = state_->ends[1];
    state_->notifier = new QSocketNotifier(state_->ends[0], QSocketNotifier::Read);
    State* state = state_.get();
    QObject::connect(state_->notifier, &QSocketNotifier::activated, [state] {
        char bytes[16];
        // The read end is non-blocking, so this drains every queued byte and stops on EAGAIN:
        // several signals before the loop runs give one close.
        while (::read(state->ends[0], bytes, sizeof bytes) > 0) {
        }
        if (state->window)
            state->window->close();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < StopSignals.size(); ++i)
        ::sigaction(StopSignals[i], &action, &state_->former[i]);
}

StopSignalsClose::~StopSignalsClose() {
    if (state_->notifier) {
        for (std::size_t i = 0; i < StopSignals.size(); ++i)
            ::sigaction(StopSignals[i], &state_->former[i], nullptr);
        // Reset before the ends are closed, so a late handler writes to no descriptor rather than
        // a reused one.
        signalWriteEnd = -1;
        delete state_->notifier;
        ::close(state_->ends[0]);
        ::close(state_->ends[1]);
    }
}

} // namespace platform
