#pragma once
// One split or join on a worker thread, so the window's event loop goes on while it runs.
// The worker touches no widget: the window reads its progress from atomics, as often as it
// redraws, and learns of its end through a queued signal.

#include "engine/outcomes.h"
#include "engine/stop_request.h"
#include "platform/worker_interrupt.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

class BackgroundAction {
public:
    // The work runs the engine with this stop request, progress callback and stage callback.
    using Work =
        std::function<void(const engine::StopRequest& stop, const engine::Progress& progress,
                           const engine::StageProgress& stage)>;

    // What the worker reported last: bytes moved, or a stage that moves none.
    enum class Phase { Bytes, CheckingPieces, RemovingWritten, PlacingPieces };

    // `afterProgress` runs on the worker after each progress or stage report (a test seam to
    // slow it).
    explicit BackgroundAction(Work work, std::function<void()> afterProgress = {});
    ~BackgroundAction(); // stops the work and waits for its clean-up
    BackgroundAction(const BackgroundAction&) = delete;
    BackgroundAction& operator=(const BackgroundAction&) = delete;

    void Start();
    // Runs the event loop until the work has ended, then rethrows what the work let out. When
    // the loop is left early (the application quits), the work is stopped and waited for.
    void Wait();
    // Runs the event loop until the work has ended or the loop is left early.
    void WaitUntilEnded();
    // The engine looks at the request between chunks; a call that blocks (a write to a pipe
    // nobody reads) is cut short, and again until the worker has ended.
    void Stop();
    // Stops the work and waits for its clean-up, without the event loop.
    void StopAndWait();
    bool StopRequested() const noexcept { return stop_.requested(); }
    // The worker has ended and the window's thread has heard of it.
    bool Finished() const { return ended_; }

    std::int64_t Done() const noexcept { return done_.load(std::memory_order_relaxed); }
    std::int64_t Total() const noexcept { return total_.load(std::memory_order_relaxed); }
    Phase CurrentPhase() const noexcept { return phase_.load(std::memory_order_relaxed); }
    // The count of the stage under way: pieces looked at or removed, of how many (0: unknown).
    std::int64_t StageDone() const noexcept { return stageDone_.load(std::memory_order_relaxed); }
    std::int64_t StageTotal() const noexcept { return stageTotal_.load(std::memory_order_relaxed); }

private:
    Work work_;
    std::function<void()> afterProgress_;
    engine::StopRequest stop_;
    platform::WorkerInterrupt interrupt_;
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> total_{0};
    std::atomic<Phase> phase_{Phase::Bytes};
    std::atomic<std::int64_t> stageDone_{0};
    std::atomic<std::int64_t> stageTotal_{0};
    std::exception_ptr error_; // written by the worker, read after it has been joined
    std::unique_ptr<QThread> thread_;
    QObject receiver_;                 // lives on the window's thread
    QTimer interruptAgain_;            // while a stopped worker has not ended
    bool ended_ = false;               // window's thread only
    std::vector<QEventLoop*> waiting_; // the loops of Wait() calls under way, innermost last
};
