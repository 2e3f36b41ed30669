/*
 * Draws a one-line progress display on a terminal. ProgressLine puts together the percent, the
 * bytes moved of the total, the speed and the time left from DataSizeText, TimeText and the
 * column's patterns. ProgressMeter::update converts that line to the locale's character set and
 * redraws it in place at most every 100 ms, and the destructor wipes it so the message that
 * follows starts on an empty line.
 */
#include "cli/progress_meter.h"

#include "cli/locale_text.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace cli {
namespace {

constexpr auto RefreshEvery = std::chrono::milliseconds(100);

// Digits grouped by thousands with commas, as both of the window's locales write them.
std::string grouped(std::string digits) {
    // Commas go in from the right every three digits: "1234567" takes one before index 4, then
    // before index 1, giving 1,234,567.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

} // namespace

std::string DataSizeText(const texts::TextColumn& column, std::int64_t bytes) {
    const bool chinese = std::string_view(column.LangCode) == "CN";
    if (bytes < 1024)
        return grouped(std::to_string(bytes)) + (chinese ? " 字节" : " bytes");
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    int power = 0;
    // Counts further 1024 steps past kB, stopping at EB: 5,000,000 bytes leave 4882 after the
    // first shift, so power 1 (MB), and 4.77 rounds to 48 tenths, "4.8 MB".
    for (std::int64_t rest = bytes >> 10; rest >= 1024 && power < 5; rest >>= 10)
        ++power;
    const double value = static_cast<double>(bytes) / std::ldexp(1.0, 10 * (power + 1));
    const auto tenths = static_cast<std::int64_t>(std::llround(value * 10));
    return grouped(std::to_string(tenths / 10)) + "." + std::to_string(tenths % 10) + " " +
           units[power];
}

std::string TimeText(std::int64_t seconds) {
    const auto two = [](std::int64_t n) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", static_cast<int>(n));
        return std::string(text);
    };
    if (seconds < 3600)
        return std::to_string(seconds / 60) + ":" + two(seconds % 60);
    return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

std::string ProgressLine(const texts::TextColumn& column, std::int64_t done, std::int64_t total,
                         double seconds) {
    // A total of zero counts as finished; the percent is padded to three places so the line keeps
    // its width.
    const long percent = total > 0 ? std::lround(100.0 * static_cast<double>(done) / total) : 100;
    std::string line = std::string(percent < 10    ? 2
                                   : percent < 100 ? 1
                                                   : 0,
                                   ' ') +
                       std::to_string(percent) + "%  " +
                       texts::FillIn(column.ProgressBytes,
                                     {DataSizeText(column, done), DataSizeText(column, total)});
    if (done > 0 && seconds > 0) {
        const double speed = static_cast<double>(done) / seconds;
        // Time left assumes the average speed so far holds: 50 MB in 10 s of 150 MB leaves 20 s.
        const auto left =
            static_cast<std::int64_t>(static_cast<double>(total - done) / speed + 0.5);
        line += "  " +
                texts::FillIn(column.ProgressSpeed,
                              {DataSizeText(column, static_cast<std::int64_t>(speed))}) +
                "  " + texts::FillIn(column.ProgressTimeLeft, {TimeText(left)});
    }
    return line;
}

ProgressMeter::ProgressMeter(std::FILE* terminal, const texts::TextColumn& column)
    : terminal_(terminal), column_(column) {}

ProgressMeter::~ProgressMeter() {
    if (shown_) {
        std::fputs("\r\033[K", terminal_); // leave the line clean for the message
        std::fflush(terminal_);
    }
}

void ProgressMeter::update(std::int64_t done, std::int64_t total) {
    const auto now = Clock::now();
    // The first call and a finished count are always drawn; any other only 100 ms after the last
    // drawing.
    if (shown_ && now - lastShown_ < RefreshEvery && done < total)
        return;
    lastShown_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const std::string line = ToLocaleCharset(ProgressLine(column_, done, total, seconds));
    // \r returns to the line's start and \033[K clears what a longer earlier line left behind.
    std::fprintf(terminal_, "\r%s\033[K", line.c_str());
    std::fflush(terminal_);
}

} // namespace cli
