#include "platform/recovery_math.h"

extern "C" { // gf-complete's header declares no C linkage of its own
#include <gf_complete.h>
}
#include <nettle/md5.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>

namespace platform {
namespace {

static_assert(sizeof(md5_ctx) <= 128);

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

md5_ctx* md5Of(unsigned char* state) {
    return reinterpret_cast<md5_ctx*>(state);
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

void FieldMultiplyAdd(std::uint16_t factor, const void* from, void* to, std::size_t bytes) {
    if (factor == 0)
        return;
    // gf-complete takes an int count: long regions go in parts that keep the alignment.
    constexpr std::size_t Part = std::size_t{1} << 30;
    auto* source = static_cast<unsigned char*>(const_cast<void*>(from));
    auto* target = static_cast<unsigned char*>(to);
    while (bytes > 0) {
        const std::size_t now = bytes < Part ? bytes : Part;
        field().multiply_region.w32(&field(), source, target, factor, static_cast<int>(now), 1);
        source += now;
        target += now;
        bytes -= now;
    }
}

Md5::Md5() {
    md5_init(md5Of(state_));
}

void Md5::add(const void* data, std::size_t size) {
    md5_update(md5Of(state_), size, static_cast<const std::uint8_t*>(data));
}

Md5Digest Md5::finish() {
    Md5Digest digest;
    md5_digest(md5Of(state_), digest.size(), digest.data());
    return digest;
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
