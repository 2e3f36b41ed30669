#include "ui/background_action.h"

#include <QEventLoop>

BackgroundAction::BackgroundAction(Work work, std::function<void()> afterProgress)
    : work_(std::move(work)), afterProgress_(std::move(afterProgress)) {}

BackgroundAction::~BackgroundAction() {
    if (thread_) {
        Stop();
        thread_->wait();
    }
}

void BackgroundAction::Start() {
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
