#pragma once
// Work shared out over the processor's cores, for the recovery files' hashes and arithmetic.

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace engine {

inline unsigned CoreCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs `work(worker)` on every worker at once, worker 0 on this thread, and waits for them.
inline void OnEveryCore(unsigned workers, const std::function<void(unsigned)>& work) {
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work, w);
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace engine
