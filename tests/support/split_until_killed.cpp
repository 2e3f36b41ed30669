// Splits a file as kerbolo-cli would, and ends the process outright at a given change of a name
// (a rename, a swap or a removal), as a kill or a power cut would: the placement tests run it to
// stop a split at every step of its work, its clean-up of an earlier split's folder included.
//
//   split_until_killed SOURCE SIZE_KB STEP [INTO]    (STEP 0: never; prints the changes made;
//                                                      INTO: the folder the set is written in)

#include "engine/split.h"
#include "platform/file_functions.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

[[noreturn]] void endNow() {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    ::raise(SIGKILL);
#endif
    std::abort();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        return 2;
    const long long killAt = std::atoll(argv[3]);
    long long steps = 0;
    platform::SetNameChangeObserverForTests([&] {
        if (++steps == killAt)
            endNow();
    });
    engine::SplitOptions options;
    if (argc == 5)
        options.into = argv[4];
    const engine::SplitReport report = engine::SplitFile(argv[1], argv[2], options);
    std::printf("%lld\n", steps);
    return report.outcome == engine::SplitOutcome::SplitDone ? 0 : 1;
}
