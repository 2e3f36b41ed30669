#pragma once
// A request to stop an action under way, made from another thread or a signal handler.
// The action looks at it between chunks and ends with its Cancelled outcome after cleaning up.

#include <atomic>
#include <functional>

namespace engine {

class StopRequest {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");
};

// Whether a stop was asked for, where an action may have been given no request at all.
inline bool StopRequested(const StopRequest* stop) {
    return stop && stop->requested();
}

// The copier's view of a request: asked once per chunk. Empty when there is none.
inline std::function<bool()> StopCheckOf(const StopRequest* stop) {
    if (!stop)
        return {};
    return [stop] { return stop->requested(); };
}

} // namespace engine
