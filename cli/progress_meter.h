#pragma once
// A one-line progress display on a terminal: percent, bytes, speed.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace cli {

class ProgressMeter {
public:
    explicit ProgressMeter(std::FILE* terminal);
    ~ProgressMeter();
    void update(std::int64_t done, std::int64_t total);

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* terminal_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
};

} // namespace cli
