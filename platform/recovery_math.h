#pragma once
// The arithmetic and the hashes of PAR2 recovery files: the field GF(2^16) with the generator
// 0x1100B (gf-complete) and CRC32 (zlib) on every system, MD5 from the system's own half
// (nettle on Linux, CNG on Windows).

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// False where a build has no such libraries: recovery files can be neither written nor used.
// Every build has them now; the engine still asks.
bool RecoveryMathAvailable();

std::uint16_t FieldMultiply(std::uint16_t a, std::uint16_t b);
// a / b, b not 0.
std::uint16_t FieldDivide(std::uint16_t a, std::uint16_t b);
// 2 to the power `exponent`.
std::uint16_t FieldPower2(std::uint32_t exponent);
// to[i] ^= factor * from[i] for each 16-bit little-endian word of `bytes` bytes (even). `from`
// and `to` share their alignment modulo 64.
void FieldMultiplyAdd(std::uint16_t factor, const void* from, void* to, std::size_t bytes);

using Md5Digest = std::array<std::uint8_t, 16>;

// Copies hash on independently from where the original stood.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5& other);
    Md5& operator=(const Md5& other);
    void add(const void* data, std::size_t size);
    Md5Digest finish(); // and starts again
private:
    alignas(8) unsigned char state_[128];
};

Md5Digest Md5Of(const void* data, std::size_t size);

// The CRC32 of zlib and PAR2, continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

} // namespace platform
