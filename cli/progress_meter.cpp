#include "cli/progress_meter.h"

namespace cli {
namespace {

constexpr double MiB = 1024.0 * 1024.0;
constexpr auto RefreshEvery = std::chrono::milliseconds(100);

} // namespace

ProgressMeter::ProgressMeter(std::FILE* terminal) : terminal_(terminal) {}

ProgressMeter::~ProgressMeter() {
    if (shown_) {
        std::fputs("\r\033[K", terminal_); // leave the line clean for the message
        std::fflush(terminal_);
    }
}

void ProgressMeter::update(std::int64_t done, std::int64_t total) {
    const auto now = Clock::now();
    if (shown_ && now - lastShown_ < RefreshEvery && done < total)
        return;
    lastShown_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double percent = total > 0 ? 100.0 * static_cast<double>(done) / total : 100.0;
    const double speed = seconds > 0 ? static_cast<double>(done) / MiB / seconds : 0.0;
    std::fprintf(terminal_, "\r%3.0f%%  %.1f of %.1f MiB  %.0f MiB/s\033[K", percent,
                 static_cast<double>(done) / MiB, static_cast<double>(total) / MiB, speed);
    std::fflush(terminal_);
}

} // namespace cli
