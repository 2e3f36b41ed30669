#pragma once
// A one-line progress display on a terminal: percent, bytes, speed and time left, in the words
// and units of the window's progress window.

#include "texts/texts.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// A byte count as the window shows it: "512 bytes", else one decimal of kB, MB, GB, ... (of 1024).
std::string DataSizeText(const texts::TextColumn& column, std::int64_t bytes);
// A time as the window shows it: m:ss, or h:mm:ss from an hour on.
std::string TimeText(std::int64_t seconds);
// The meter's line (UTF-8) after `seconds` of an action that has moved `done` of `total` bytes.
std::string ProgressLine(const texts::TextColumn& column, std::int64_t done, std::int64_t total,
                         double seconds);

class ProgressMeter {
public:
    ProgressMeter(std::FILE* terminal, const texts::TextColumn& column);
    ~ProgressMeter();
    void update(std::int64_t done, std::int64_t total);

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* terminal_;
    const texts::TextColumn& column_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
};

} // namespace cli
