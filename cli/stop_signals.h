#pragma once
// Ctrl-C and the other requests to stop (INT, TERM and HUP; Ctrl-Break and a closed console)
// become a stop request: the action cleans up and the program then ends with 128 + the signal's
// number. Later requests change nothing, so the clean-up is never cut short.

#include "engine/stop_request.h"

namespace cli {

// Installs the handlers; the request is made when the first of those signals arrives.
const engine::StopRequest& StopOnSignals();
// 128 + the number of the first signal that arrived.
int StopStatus();

} // namespace cli
