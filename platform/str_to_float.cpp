#include "platform/str_to_float.h"

#include "platform/locale_facts.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

constexpr int ExponentDigitsStopAt = 500;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void refuse(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid floating point value");
}

struct Scanner {
    std::string_view text;
    std::size_t at = 0;

    bool atEnd() const { return at >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[at]; }
    void skipSpaces() {
        while (peek() == ' ')
            ++at;
    }
    bool take(char c) {
        if (atEnd() || text[at] != c)
            return false;
        ++at;
        return true;
    }
    bool take(std::string_view s) {
        if (s.empty() || text.substr(at, s.size()) != s)
            return false;
        at += s.size();
        return true;
    }
    std::string digits() {
        std::string out;
        while (isDigit(peek()))
            out += text[at++];
        return out;
    }
};

// Value of 0.<digits> * 10^(shift + digits.size()), or nothing when beyond long double.
std::optional<long double> decimalValue(std::string digits, long exponent) {
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return 0.0L;
    digits.erase(0, firstNonZero);
    // strtold, not from_chars: some C++ libraries (MinGW's) convert long double through double,
    // losing the low bits of "0.001" and refusing "1e500". The literal holds no decimal point,
    // so the C library's locale cannot change its meaning.
    const std::string literal = digits + "e" + std::to_string(exponent);
    errno = 0;
    const long double value = std::strtold(literal.c_str(), nullptr);
    if (errno == ERANGE) {
        // Out of range either way; only a value too large is refused, a tiny one is zero.
        const long magnitude = static_cast<long>(digits.size()) + exponent;
        if (magnitude > 0)
            return std::nullopt;
        return 0.0L;
    }
    return value;
}

} // namespace

long double StrToFloat(const std::string& text) {
    Scanner s{text};
    s.skipSpaces();
    const bool negative = s.take('-');
    if (!negative)
        s.take('+');
    const std::string whole = s.digits();
    const bool separator = s.take(DecimalSeparator());
    const std::string fraction = separator ? s.digits() : std::string();
    if (whole.empty() && !separator)
        refuse(text);

    long exponent = 0;
    if (s.take('e') || s.take('E')) {
        const bool negativeExponent = s.take('-');
        if (!negativeExponent)
            s.take('+');
        while (isDigit(s.peek()) && exponent < ExponentDigitsStopAt)
            exponent = exponent * 10 + (text[s.at++] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    s.skipSpaces();
    if (!s.atEnd())
        refuse(text);

    const auto value =
        decimalValue(whole + fraction, exponent - static_cast<long>(fraction.size()));
    if (!value)
        refuse(text);
    return negative ? -*value : *value;
}

} // namespace platform
