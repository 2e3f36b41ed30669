#include "ui/background_action.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdlib>

namespace {

// The action under way, for a program that ends through exit() while it runs (Qt ends the
// program so when it loses its display at the end of a session).
std::atomic<BackgroundAction*> runningAction{nullptr};

void stopRunningActionAtExit() {
    if (BackgroundAction* action = runningAction.exchange(nullptr))
        action->StopAndWait();
}

// How often a stopped worker that has not ended is interrupted again: an interrupt that lands
// just before a blocking call begins is lost.
constexpr int InterruptAgainMs = 100;

BackgroundAction::Phase phaseOf(engine::Stage stage) {
    switch (stage) {
    case engine::Stage::CheckingPieces:
        return BackgroundAction::Phase::CheckingPieces;
    case engine::Stage::PlacingPieces:
        return BackgroundAction::Phase::PlacingPieces;
    case engine::Stage::RemovingWritten:
        break;
    }
    return BackgroundAction::Phase::RemovingWritten;
}

} // namespace

BackgroundAction::BackgroundAction(Work work, std::function<void()> afterProgress)
    : work_(std::move(work)), afterProgress_(std::move(afterProgress)) {
    interruptAgain_.setInterval(InterruptAgainMs);
    QObject::connect(&interruptAgain_, &QTimer::timeout, &receiver_, [this] {
        if (ended_)
            interruptAgain_.stop();
        else
            interrupt_.Interrupt();
    });
}

BackgroundAction::~BackgroundAction() {
    BackgroundAction* self = this;
    runningAction.compare_exchange_strong(self, nullptr);
    StopAndWait();
}

void BackgroundAction::Stop() {
    stop_.request();
    if (!thread_ || ended_)
        return;
    interrupt_.Interrupt();
    if (QThread::currentThread() == receiver_.thread() && !interruptAgain_.isActive())
        interruptAgain_.start();
}

void BackgroundAction::StopAndWait() {
    if (thread_) {
        Stop();
        while (!thread_->wait(QDeadlineTimer(InterruptAgainMs)))
            interrupt_.Interrupt();
    }
}

void BackgroundAction::Start() {
    // Nothing half-written stays even then: the clean-up runs before the program is gone.
    static const bool atExit = std::atexit(stopRunningActionAtExit) == 0;
    (void)atExit;
    runningAction = this;
    thread_.reset(QThread::create([this] {
        const engine::Progress progress = [this](std::int64_t done, std::int64_t total) {
            done_.store(done, std::memory_order_relaxed);
            total_.store(total, std::memory_order_relaxed);
            phase_.store(Phase::Bytes, std::memory_order_relaxed);
            if (afterProgress_)
                afterProgress_();
        };
        // Called for each piece of a walk of 100,000 pieces and more: the window reads the last
        // count when it redraws, so nothing is queued per call.
        const engine::StageProgress stage = [this](engine::Stage stage, std::int64_t done,
                                                   std::int64_t total) {
            stageTotal_.store(total, std::memory_order_relaxed);
            stageDone_.store(done, std::memory_order_relaxed);
            phase_.store(phaseOf(stage), std::memory_order_relaxed);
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
    }));
    // Queued to the window's thread: the worker emits `finished` on its own.
    QObject::connect(thread_.get(), &QThread::finished, &receiver_, [this] {
        ended_ = true;
        interruptAgain_.stop();
        for (QEventLoop* loop : waiting_)
            loop->quit();
    });
    thread_->start();
}

void BackgroundAction::WaitUntilEnded() {
    if (thread_ && !ended_) {
        QEventLoop loop;
        waiting_.push_back(&loop);
        loop.exec();
        std::erase(waiting_, &loop);
    }
}

void BackgroundAction::Wait() {
    if (!thread_)
        return;
    WaitUntilEnded();
    if (!ended_) // the loop was left early: the application is quitting
        Stop();
    while (!thread_->wait(QDeadlineTimer(InterruptAgainMs)))
        interrupt_.Interrupt();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}
