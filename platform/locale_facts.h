#pragma once
// Facts of the user's locale, read once at start-up.

#include <string>

namespace platform {

// Adopts the user's locale (setlocale) and records its decimal separator and code set.
// Call once at start, before any conversion or path rule runs.
void ReadLocaleFacts();

const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator); // tests and other locales

// True when the code set is a double-byte one of the code page 936 family (GBK, GB2312, ...).
bool DoubleByteCodeSet();
void SetDoubleByteCodeSet(bool doubleByte);
// Lead bytes of that family.
inline bool IsLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
// Bytes that can follow a lead byte in that family.
inline bool IsTrailByteValue(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

} // namespace platform
