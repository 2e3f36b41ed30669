#pragma once
// Bytes that differ from position to position, so a misplaced stretch is noticed; the same for a
// seed on every system.

#include <random>
#include <string>

namespace testing_support {

inline std::string PatternBytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace testing_support
