/*
 * Keeps the locale's decimal separator and double-byte flag in one function-local static behind
 * plain getters and setters; they start as "." and false until set.
 */
#include "platform/locale_facts.h"

#include <utility>

namespace platform {
namespace {

struct LocaleFacts {
    std::string decimalSeparator = ".";
    bool doubleByte = false;
};

LocaleFacts& facts() {
    static LocaleFacts f;
    return f;
}

} // namespace

const std::string& DecimalSeparator() {
    return facts().decimalSeparator;
}
void SetDecimalSeparator(std::string separator) {
    facts().decimalSeparator = std::move(separator);
}
bool DoubleByteCodeSet() {
    return facts().doubleByte;
}
void SetDoubleByteCodeSet(bool doubleByte) {
    facts().doubleByte = doubleByte;
}

} // namespace platform
