/*
 * Lets a worker thread wake the window's thread and lets the window wait in nested event loops.
 * Wake queues a check onto receiver_. Each RunUntil registers its loop in waiting_, so a wake ends
 * every nested wait whose condition now holds.
 */
#include "ui/qt/action_host.h"

#include <QEventLoop>
#include <QTimer>

void QtActionHost::Wake() {
    // Queued: called from the worker, answered on the window's thread.
    QMetaObject::invokeMethod(
        &receiver_, [this] { endWaitsThatAreDone(); }, Qt::QueuedConnection);
}

void QtActionHost::endWaitsThatAreDone() {
    for (const Waiting& waiting : waiting_)
        if ((*waiting.done)())
            waiting.loop->quit();
}

bool QtActionHost::RunUntil(const std::function<bool()>& done, int tickMs,
                            const std::function<void()>& tick) {
    // A condition already met returns at once, with no loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(tickMs);
    // Every tick runs tick, then ends the loop if done now holds.
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        tick();
        if (done())
            loop.quit();
    });
    waiting_.push_back({&loop, &done});
    ticks.start();
    loop.exec();
    // Unregisters this loop once exec returns, before the loop and done it points to go out of
    // scope.
    std::erase_if(waiting_, [&loop](const Waiting& waiting) { return waiting.loop == &loop; });
    return done();
}
