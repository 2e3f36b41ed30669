/*
 * Writes numbers, byte sizes and durations in one fixed style; GroupedNumber and DataSize share
 * grouped, which puts commas into the integer digits of an already printed number and keeps its
 * sign and decimals.
 */
#include "texts/quantities.h"

#include <cstdio>

namespace texts {
namespace {

// The integer part of `digits` (which may carry a sign and a decimal part) grouped by thousands.
std::string grouped(const std::string& digits) {
    const std::size_t start = !digits.empty() && digits.front() == '-' ? 1 : 0;
    const std::size_t point = digits.find('.');
    const std::size_t end = point == std::string::npos ? digits.size() : point;
    std::string text = digits.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        // A comma goes before each digit that leaves a multiple of three digits after it:
        // "-1234567.5" has start 1 and end 8, and becomes "-1,234,567.5".
        if (i > start && (end - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text + digits.substr(end);
}

} // namespace

std::string GroupedNumber(std::int64_t number) {
    return grouped(std::to_string(number));
}

std::string DataSize(const TextColumn& column, std::int64_t bytes) {
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // Negative counts come here too.
    if (bytes < 1024)
        return GroupedNumber(bytes) + " " + column.UnitBytes;
    int power = 0;
    // power counts whole 1,024 steps: 1,536 bytes stops at 1 and prints "1.5 kB"; the cap at 6
    // keeps the shift under 64.
    while (power < 6 && (bytes >> (10 * (power + 1))) > 0)
        ++power;
    const double value =
        static_cast<double>(bytes) / static_cast<double>(std::int64_t{1} << (10 * power));
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return grouped(text) + " " + units[power - 1];
}

std::string Duration(std::int64_t seconds) {
    char text[48];
    // Minutes go unpadded below an hour: 125 gives "2:05", 3,725 gives "1:02:05".
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

} // namespace texts
