#include "platform/qt/stop_signals.h"

#include <QApplication>
#include <QDialog>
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

void onStopSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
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
    int signal = 0; // the first that came
    std::function<void(int)> then;
};

namespace {

// The boxes and dialogs open over the window (a message, a question, a file dialog, the error
// box), each in an event loop of its own.
void closeDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
}

} // namespace

StopSignalsClose::StopSignalsClose(QWidget* window, std::function<void(int)> then)
    : state_(std::make_unique<State>()) {
    state_->window = window;
    state_->then = std::move(then);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, state_->ends) != 0)
        return;
    signalWriteEnd = state_->ends[1];
    state_->notifier = new QSocketNotifier(state_->ends[0], QSocketNotifier::Read);
    State* state = state_.get();
    QObject::connect(state_->notifier, &QSocketNotifier::activated, [state] {
        char bytes[16];
        for (ssize_t n; (n = ::read(state->ends[0], bytes, sizeof bytes)) > 0;)
            if (state->signal == 0)
                state->signal = static_cast<unsigned char>(bytes[0]);
        if (state->signal == 0)
            return;
        // The window first: its close cancels an action and waits for its clean-up.
        if (state->window)
            state->window->close();
        closeDialogs();
        if (state->then)
            state->then(128 + state->signal);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < StopSignals.size(); ++i)
        ::sigaction(StopSignals[i], &action, &state_->former[i]);
}

int StopSignalsClose::exitStatus() const {
    return state_->signal == 0 ? 0 : 128 + state_->signal;
}

StopSignalsClose::~StopSignalsClose() {
    if (state_->notifier) {
        for (std::size_t i = 0; i < StopSignals.size(); ++i)
            ::sigaction(StopSignals[i], &state_->former[i], nullptr);
        signalWriteEnd = -1;
        delete state_->notifier;
        ::close(state_->ends[0]);
        ::close(state_->ends[1]);
    }
}

} // namespace platform
