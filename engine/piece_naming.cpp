/*
 * Builds and reads the names of pieces and volumes: pieces append PieceSuffix and a decimal
 * number, volumes a separator and a zero-padded number, and split volumes a separator and a suffix
 * of letters or digits, either at a fixed width or widening once a width's names run out.
 * SplitSuffixIndex undoes SplitSuffixAt, checking its sums against int64 overflow.
 */
#include "engine/piece_naming.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace engine {

std::string PiecePath(const std::string& source, std::int64_t number) {
    return source + PieceSuffix + std::to_string(number);
}

std::string NextPiecePath(const std::string& current, std::int64_t number, const PathRules& rules) {
    return ChangeFileExt(current, PieceSuffix + std::to_string(number), rules);
}

// Pads with zeros up to `width` but never cuts: width 3 gives 7 as "007" and 1234 as "1234".
std::string VolumePath(const std::string& base, std::int64_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return base + VolumeSeparator + std::string(width - std::min(width, digits.size()), '0') +
           digits;
}

std::optional<std::int64_t> DecimalNumber(const std::string& digits) {
    // At most 18 digits keeps every value below 10^18, so the loop needs no overflow check; empty
    // input or any non-digit gives nothing.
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
    // A number longer than `width` must not start with zero, since only numbers shorter than the
    // width are padded; zero and widths below VolumeWidthAtLeast are refused.
    if (width < VolumeWidthAtLeast || digits.size() < width ||
        (digits.size() > width && digits[0] == '0'))
        return std::nullopt;
    const auto number = DecimalNumber(digits);
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

namespace {

const char* symbolsOf(SuffixAlphabet alphabet) {
    return alphabet == SuffixAlphabet::Letters ? "abcdefghijklmnopqrstuvwxyz" : "0123456789";
}

std::int64_t baseOf(SuffixAlphabet alphabet) {
    return alphabet == SuffixAlphabet::Letters ? 26 : 10;
}

// base^width, or nothing where it does not fit.
std::optional<std::int64_t> power(std::int64_t base, std::size_t width) {
    std::int64_t result = 1;
    for (std::size_t i = 0; i < width; ++i) {
        // Checked before multiplying, so the product never overflows.
        if (result > INT64_MAX / base)
            return std::nullopt;
        result *= base;
    }
    return result;
}

// How many names a widening form has at `width` before it widens again: every suffix whose
// first symbol is not the last one (that one is kept as the prefix of the wider names).
std::optional<std::int64_t> namesBeforeWidening(std::int64_t base, std::size_t width) {
    const auto all = power(base, width - 1);
    if (!all || *all > INT64_MAX / (base - 1))
        return std::nullopt;
    return *all * (base - 1);
}

} // namespace

std::optional<std::string> SplitSuffixAt(const SplitSuffixes& form, std::int64_t index) {
    const char* symbols = symbolsOf(form.alphabet);
    const std::int64_t base = baseOf(form.alphabet);
    if (index < 0 || form.width == 0)
        return std::nullopt;
    std::string prefix;
    std::size_t width = form.width;
    // Each pass skips the names of one width: Letters at width 2 has 26*25 = 650, so index 650
    // becomes prefix "z" with index 0 at width 3, giving "zaaa".
    if (form.widens) {
        for (;;) {
            const auto names = namesBeforeWidening(base, width);
            if (!names || index < *names)
                break;
            index -= *names;
            prefix += symbols[base - 1];
            ++width;
        }
    } else if (const auto names = power(base, width); names && index >= *names) {
        return std::nullopt;
    }
    std::string suffix(width, symbols[0]);
    // Fills symbols from the right until the index is used up, leaving the rest as the first
    // symbol: Digits at width 3, index 42 gives "042".
    for (std::size_t i = width; i-- > 0 && index > 0; index /= base)
        suffix[i] = symbols[index % base];
    return prefix + suffix;
}

std::optional<std::int64_t> SplitSuffixIndex(const SplitSuffixes& form, const std::string& suffix) {
    const std::string symbols = symbolsOf(form.alphabet);
    const std::int64_t base = baseOf(form.alphabet);
    if (form.width == 0 || suffix.size() < form.width ||
        suffix.find_first_not_of(symbols) != std::string::npos)
        return std::nullopt;
    std::size_t widened = 0; // the symbols the suffix grew by, half of them its prefix
    std::int64_t index = 0;
    if (form.widens) {
        widened = suffix.size() - form.width;
        const std::size_t prefix = widened / 2;
        const char last = symbols.back();
        // The suffix must open with exactly `prefix` last symbols and then one that is not, as
        // SplitSuffixAt makes them, since a name's first symbol at its width is never the last;
        // "zaaa" passes with prefix 1 and adds 650.
        if (widened % 2 != 0 || suffix.find_first_not_of(last) != prefix)
            return std::nullopt;
        for (std::size_t width = form.width; width < form.width + prefix; ++width) {
            const auto names = namesBeforeWidening(base, width);
            if (!names || index > INT64_MAX - *names)
                return std::nullopt;
            index += *names;
        }
    } else if (suffix.size() != form.width) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (std::size_t i = widened / 2; i < suffix.size(); ++i) {
        const auto digit = static_cast<std::int64_t>(symbols.find(suffix[i]));
        if (value > (INT64_MAX - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    if (index > INT64_MAX - value)
        return std::nullopt;
    return index + value;
}

std::string SplitVolumePath(const std::string& base, const SplitSuffixes& form,
                            std::int64_t index) {
    const auto suffix = SplitSuffixAt(form, index);
    // An index out of range gives an empty path.
    return suffix ? base + VolumeSeparator + *suffix : std::string();
}

std::string SourcePathOf(const std::string& firstPiece, const PathRules& rules) {
    // Drops the first piece's extension, whatever it is, to get the source path.
    return ChangeFileExt(firstPiece, "", rules);
}

} // namespace engine
