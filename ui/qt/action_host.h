#pragma once
// The Qt window's side of the action runner: a wake-up queued to the window's thread, and a
// nested event loop that ends when its condition holds.

#include "ui/action_runner.h"

#include <QObject>
#include <functional>
#include <vector>

class QEventLoop;

class QtActionHost : public window_rules::ActionHost {
public:
    void Wake() override;
    bool RunUntil(const std::function<bool()>& done, int tickMs,
                  const std::function<void()>& tick) override;

private:
    void endWaitsThatAreDone();

    struct Waiting {
        QEventLoop* loop;
        const std::function<bool()>* done;
    };
    std::vector<Waiting> waiting_; // the nested waits under way, innermost last
    QObject receiver_;             // lives on the window's thread
};
