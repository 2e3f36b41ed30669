#pragma once
// One split or join on a worker thread while the window's event loop goes on, for every
// window: the worker touches nothing of the window; the window's thread reads its progress as
// often as it redraws, opens the progress view once the action has run half a second, passes a
// Cancel on, and learns of the end from the host's wake-up. A small host interface is all a
// toolkit gives: a wake-up from any thread and a nested wait on the window's thread.

#include "engine/outcomes.h"
#include "engine/stop_request.h"
#include "platform/worker_interrupt.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace window_rules {

// What the runner needs of a window's toolkit.
class ActionHost {
public:
    virtual ~ActionHost() = default;
    // From any thread: the window's thread looks at the nested waits' conditions soon.
    virtual void Wake() = 0;
    // On the window's thread: runs its event loop until `done()` holds, looked at after each
    // wake-up and each tick, calling `tick` every `tickMs`. False when the loop was left before
    // (the program is quitting).
    virtual bool RunUntil(const std::function<bool()>& done, int tickMs,
                          const std::function<void()>& tick) = 0;
};

// What the worker reported last: bytes moved, or a stage that moves none.
struct ActionProgress {
    bool bytes = true;
    engine::Stage stage = engine::Stage::CheckingPieces;
    std::int64_t done = 0, total = 0; // bytes, or the stage's count (total 0: not known)
};

class ActionRunner {
public:
    using Work =
        std::function<void(const engine::StopRequest& stop, const engine::Progress& progress,
                           const engine::StageProgress& stage)>;
    // How long an action runs before the progress view opens, and how often it is redrawn.
    static constexpr int ProgressDelayMs = 500;
    static constexpr int ProgressEveryMs = 200;

    // `afterProgress` runs on the worker after each report (a test seam, to slow the action).
    ActionRunner(ActionHost& host, Work work, std::function<void()> afterProgress = {});
    ~ActionRunner(); // stops the work and waits for its clean-up
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // The progress view's part, on the window's thread: `open` once the action has run
    // ProgressDelayMs, `update` then every ProgressEveryMs with the time the action has run.
    struct ProgressHooks {
        std::function<void()> open;
        std::function<void(const ActionProgress& progress, std::int64_t elapsedMs)> update;
    };
    // Starts the work and runs the window's loop until it has ended, then rethrows what the work
    // let out. When the loop is left early (the program quits), the work is stopped and waited
    // for.
    void Run(const ProgressHooks& hooks);
    // Runs the window's loop until the work has ended or the loop is left early (a close
    // request during Run).
    void WaitUntilEnded();
    // The engine looks at the request between chunks; a call that blocks (a write to a pipe
    // nobody reads) is cut short, and again at each tick until the worker has ended.
    void Stop();
    // Stops the work and waits for its clean-up, without the event loop (the program's exit).
    void StopAndWait();
    // The worker has ended.
    bool Finished() const { return ended_.load(); }
    ActionProgress Progress() const;

private:
    static constexpr int TickMs = 100;
    void start();
    void tick();

    ActionHost& host_;
    Work work_;
    std::function<void()> afterProgress_;
    engine::StopRequest stop_;
    platform::WorkerInterrupt interrupt_;
    std::atomic<std::int64_t> done_{0}, total_{0}, stageDone_{0}, stageTotal_{0};
    std::atomic<int> phase_{-1}; // -1: bytes; else the engine::Stage under way
    std::atomic<bool> ended_{false};
    std::exception_ptr error_; // written by the worker, read after it has been joined
    std::thread worker_;
};

// One action of a window from its start to its end: `action` holds the runner while the work
// runs (a close request stops it through there) and is empty again after; `ended` runs however
// the wait ends (the progress view closes, input comes back) before the runner goes, so the
// progress view is gone before any message is shown. What the work let out is rethrown.
void RunAction(std::unique_ptr<ActionRunner>& action, ActionHost& host, ActionRunner::Work work,
               std::function<void()> afterProgress, const ActionRunner::ProgressHooks& hooks,
               const std::function<void()>& ended);

} // namespace window_rules
