#include "cli/stop_signals.h"

#include <csignal>

namespace cli {
namespace {

engine::StopRequest stopRequest;
volatile std::sig_atomic_t firstSignal = 0;

extern "C" void onStopSignal(int number) {
    if (firstSignal == 0)
        firstSignal = number;
    stopRequest.request();
}

} // namespace

const engine::StopRequest& StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // No SA_RESTART: a blocking open (a FIFO output waiting for its reader) must give way.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, number);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    return stopRequest;
}

int StopStatus() {
    return 128 + firstSignal;
}

} // namespace cli
