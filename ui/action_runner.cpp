#include "ui/action_runner.h"

#include <chrono>
#include <cstdlib>
#include <utility>

namespace window_rules {
namespace {

// The action under way, for a program that ends through exit() while it runs (a toolkit ends
// the program so when it loses its display at the end of a session).
std::atomic<ActionRunner*> runningAction{nullptr};

void stopRunningActionAtExit() {
    if (ActionRunner* action = runningAction.exchange(nullptr))
        action->StopAndWait();
}

} // namespace

ActionRunner::ActionRunner(ActionHost& host, Work work, std::function<void()> afterProgress)
    : host_(host), work_(std::move(work)), afterProgress_(std::move(afterProgress)) {}

ActionRunner::~ActionRunner() {
    ActionRunner* self = this;
    runningAction.compare_exchange_strong(self, nullptr);
    StopAndWait();
}

void ActionRunner::start() {
    // Nothing half-written stays even then: the clean-up runs before the program is gone.
    static const bool atExit = std::atexit(stopRunningActionAtExit) == 0;
    (void)atExit;
    runningAction = this;
    worker_ = std::thread([this] {
        const engine::Progress progress = [this](std::int64_t done, std::int64_t total) {
            done_.store(done, std::memory_order_relaxed);
            total_.store(total, std::memory_order_relaxed);
            phase_.store(-1, std::memory_order_relaxed);
            if (afterProgress_)
                afterProgress_();
        };
        // Called for each piece of a walk of 100,000 pieces and more: the window reads the last
        // count when it redraws, so nothing is queued per call.
        const engine::StageProgress stage = [this](engine::Stage stage, std::int64_t done,
                                                   std::int64_t total) {
            stageTotal_.store(total, std::memory_order_relaxed);
            stageDone_.store(done, std::memory_order_relaxed);
            phase_.store(static_cast<int>(stage), std::memory_order_relaxed);
            if (afterProgress_)
                afterProgress_();
        };
        interrupt_.Enter();
        try {
            work_(stop_, progress, stage);
        } catch (...) {
            error_ = std::current_exception();
        }
        interrupt_.Leave();
        ended_ = true;
        host_.Wake();
    });
}

ActionProgress ActionRunner::Progress() const {
    ActionProgress progress;
    const int phase = phase_.load(std::memory_order_relaxed);
    progress.bytes = phase < 0;
    if (progress.bytes) {
        progress.done = done_.load(std::memory_order_relaxed);
        progress.total = total_.load(std::memory_order_relaxed);
    } else {
        progress.stage = static_cast<engine::Stage>(phase);
        progress.done = stageDone_.load(std::memory_order_relaxed);
        progress.total = stageTotal_.load(std::memory_order_relaxed);
    }
    return progress;
}

void ActionRunner::tick() {
    // An interrupt that lands just before a blocking call begins is lost: again, until it ends.
    if (stop_.requested() && !ended_)
        interrupt_.Interrupt();
}

void ActionRunner::Run(const ProgressHooks& hooks) {
    start();
    const auto began = std::chrono::steady_clock::now();
    bool opened = false;
    std::int64_t lastUpdate = 0;
    const bool ended = host_.RunUntil(
        [this] { return Finished(); }, TickMs,
        [&] {
            tick();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - began)
                                     .count();
            if (!opened && elapsed >= ProgressDelayMs && !Finished()) {
                opened = true;
                if (hooks.open)
                    hooks.open();
            }
            if (opened && hooks.update && elapsed - lastUpdate >= ProgressEveryMs - TickMs / 2) {
                lastUpdate = elapsed;
                hooks.update(Progress(), elapsed);
            }
        });
    if (ended) {
        // Joined already where the program's end stopped and waited for it meanwhile.
        if (worker_.joinable())
            worker_.join();
    } else // the loop was left early: the program is quitting
        StopAndWait();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

void ActionRunner::WaitUntilEnded() {
    if (worker_.joinable() && !Finished())
        host_.RunUntil([this] { return Finished(); }, TickMs, [this] { tick(); });
}

void ActionRunner::Stop() {
    stop_.request();
    if (worker_.joinable() && !Finished())
        interrupt_.Interrupt();
}

void ActionRunner::StopAndWait() {
    if (!worker_.joinable())
        return;
    Stop();
    // Its clean-up may meet another blocking call: interrupted again until it has ended.
    for (int waited = 0; !Finished(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (waited % (TickMs / 2) == 0)
            interrupt_.Interrupt();
    }
    worker_.join();
}

void RunAction(std::unique_ptr<ActionRunner>& action, ActionHost& host, ActionRunner::Work work,
               std::function<void()> afterProgress, const ActionRunner::ProgressHooks& hooks,
               const std::function<void()>& ended) {
    action = std::make_unique<ActionRunner>(host, std::move(work), std::move(afterProgress));
    struct Ending {
        std::unique_ptr<ActionRunner>& action;
        const std::function<void()>& ended;
        ~Ending() {
            ended();
            action.reset();
        }
    } ending{action, ended};
    action->Run(hooks);
}

} // namespace window_rules
