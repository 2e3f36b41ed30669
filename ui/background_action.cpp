#include "ui/background_action.h"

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

} // namespace

BackgroundAction::BackgroundAction(Work work, std::function<void()> afterProgress)
    : work_(std::move(work)), afterProgress_(std::move(afterProgress)) {}

BackgroundAction::~BackgroundAction() {
    BackgroundAction* self = this;
    runningAction.compare_exchange_strong(self, nullptr);
    StopAndWait();
}

void BackgroundAction::StopAndWait() {
    if (thread_) {
        Stop();
        thread_->wait();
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
            if (afterProgress_)
                afterProgress_();
        };
        try {
            work_(stop_, progress);
        } catch (...) {
            error_ = std::current_exception();
        }
    }));
    // Queued to the window's thread: the worker emits `finished` on its own.
    QObject::connect(thread_.get(), &QThread::finished, &receiver_, [this] {
        ended_ = true;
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
    thread_->wait();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}
