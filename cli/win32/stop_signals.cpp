#include "cli/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace cli {
namespace {

engine::StopRequest stopRequest;
std::atomic<int> firstSignal{0};

// The console calls this on a thread of its own.
BOOL WINAPI onControl(DWORD event) {
    const int number = event == CTRL_C_EVENT       ? SIGINT
                       : event == CTRL_BREAK_EVENT ? SIGBREAK
                                                   : SIGTERM;
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    stopRequest.request();
    // A closed console, a logoff or a shutdown ends the process as soon as this returns: the
    // action gets the time the system grants to clean up, and the process ends when it is done.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

const engine::StopRequest& StopOnSignals() {
    ::SetConsoleCtrlHandler(onControl, TRUE);
    return stopRequest;
}

int StopStatus() {
    return 128 + firstSignal.load();
}

} // namespace cli
