#include "platform/recovery_math.h"

extern "C" { // gf-complete's header declares no C linkage of its own
#include <gf_complete.h>
}
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

// The field and CRC32 come from the same libraries on every system (gf-complete and zlib); MD5
// is the system half's.
namespace platform {
namespace {

// gf-complete's default for w=16 is PAR2's field (generator 0x1100B); its tables are built once
// and only read afterwards, from any thread.
gf_t& field() {
    static gf_t* const shared = [] {
        static gf_t made;
        if (!gf_init_easy(&made, 16))
            std::abort();
        return &made;
    }();
    return *shared;
}

} // namespace

bool RecoveryMathAvailable() {
    return true;
}

std::uint16_t FieldMultiply(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(field().multiply.w32(&field(), a, b));
}

std::uint16_t FieldDivide(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(field().divide.w32(&field(), a, b));
}

std::uint16_t FieldPower2(std::uint32_t exponent) {
    std::uint16_t result = 1, base = 2;
    for (exponent %= 65535; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result = FieldMultiply(result, base);
        base = FieldMultiply(base, base);
    }
    return result;
}

namespace {

// to ^= factor * from, one little-endian word at a time.
void multiplyAddWords(std::uint16_t factor, const unsigned char* from, unsigned char* to,
                      std::size_t bytes) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const auto word = static_cast<std::uint16_t>(from[i] | from[i + 1] << 8);
        const std::uint16_t product = FieldMultiply(factor, word);
        to[i] ^= static_cast<unsigned char>(product);
        to[i + 1] ^= static_cast<unsigned char>(product >> 8);
    }
}

} // namespace

void FieldMultiplyAdd(std::uint16_t factor, const void* from, void* to, std::size_t bytes) {
    if (factor == 0)
        return;
    auto* source = static_cast<unsigned char*>(const_cast<void*>(from));
    auto* target = static_cast<unsigned char*>(to);
    // gf-complete goes word by word up to the first 16-byte boundary and past the region's end
    // where that boundary lies beyond it (and refuses odd addresses): it gets regions from a
    // boundary on.
    const auto address = reinterpret_cast<std::uintptr_t>(source);
    const std::size_t head =
        address % 2 != 0 ? bytes : std::min<std::size_t>(bytes, (16 - address % 16) % 16);
    multiplyAddWords(factor, source, target, head);
    source += head;
    target += head;
    bytes -= head;
    // It takes an int count: long regions go in parts that keep the alignment.
    constexpr std::size_t Part = std::size_t{1} << 30;
    while (bytes > 0) {
        const std::size_t now = bytes < Part ? bytes : Part;
        field().multiply_region.w32(&field(), source, target, factor, static_cast<int>(now), 1);
        source += now;
        target += now;
        bytes -= now;
    }
}

Md5Digest Md5Of(const void* data, std::size_t size) {
    Md5 md5;
    md5.add(data, size);
    return md5.finish();
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto now = static_cast<uInt>(size < UINT_MAX ? size : UINT_MAX);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, now));
        bytes += now;
        size -= now;
    }
    return crc;
}

} // namespace platform
