#include "engine/piece_naming.h"

#include <algorithm>

namespace engine {

std::string PiecePath(const std::string& source, std::int64_t number) {
    return source + PieceSuffix + std::to_string(number);
}

std::string NextPiecePath(const std::string& current, std::int64_t number, const PathRules& rules) {
    return ChangeFileExt(current, PieceSuffix + std::to_string(number), rules);
}

std::string VolumePath(const std::string& base, std::int64_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return base + VolumeSeparator + std::string(width - std::min(width, digits.size()), '0') +
           digits;
}

std::optional<std::int64_t> DecimalNumber(const std::string& digits) {
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::int64_t> VolumeNumber(const std::string& digits, std::size_t width) {
    if (width < VolumeWidthAtLeast || digits.size() < width ||
        (digits.size() > width && digits[0] == '0'))
        return std::nullopt;
    const auto number = DecimalNumber(digits);
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

std::string SourcePathOf(const std::string& firstPiece, const PathRules& rules) {
    return ChangeFileExt(firstPiece, "", rules);
}

} // namespace engine
