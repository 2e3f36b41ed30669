#pragma once
// Number conversion with the grammar users of the original platform know: blanks (spaces only)
// around, a sign, digits with the regional decimal separator, an optional exponent.

#include <stdexcept>
#include <string>

namespace platform {

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Throws EConvertError "'<text>' is not a valid floating point value" for a text that does not
// convert, or whose value is beyond long double.
long double StrToFloat(const std::string& text);

} // namespace platform
