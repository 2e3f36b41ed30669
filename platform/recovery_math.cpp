#include "platform/recovery_math.h"

extern "C" { // gf-complete's header declares no C linkage of its own
#include <gf_complete.h>
}
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// The recovery files' multiply-adds are most of a split's work with them, and gf-complete's
// widest path is SSSE3: measured, 64 bytes at a time with AVX2 where the processor has it takes
// the split about a third less time. The same split-table method (a word's product is the XOR of
// its four nibbles' products, looked up by byte shuffles), on 32 words at a time.

// The products of `factor` with every nibble at each of a word's four places, as low and high
// bytes: the 8 tables of 16 entries the shuffles look up.
struct NibbleTables {
    alignas(16) unsigned char low[4][16];
    alignas(16) unsigned char high[4][16];
};

NibbleTables nibbleTablesOf(std::uint16_t factor) {
    NibbleTables tables;
    // factor * 2^k for k = 0..15, doubling in the field (generator 0x1100B).
    std::uint16_t powers[16];
    powers[0] = factor;
    for (int k = 1; k < 16; ++k)
        powers[k] =
            static_cast<std::uint16_t>(powers[k - 1] << 1 ^ (powers[k - 1] & 0x8000 ? 0x100B : 0));
    for (int place = 0; place < 4; ++place)
        for (int nibble = 0; nibble < 16; ++nibble) {
            std::uint16_t product = 0;
            for (int bit = 0; bit < 4; ++bit)
                if (nibble >> bit & 1)
                    product ^= powers[4 * place + bit];
            tables.low[place][nibble] = static_cast<unsigned char>(product);
            tables.high[place][nibble] = static_cast<unsigned char>(product >> 8);
        }
    return tables;
}

// to ^= factor * from over whole blocks of 64 bytes; the bytes left over.
__attribute__((target("avx2"))) std::size_t multiplyAddAvx2(std::uint16_t factor,
                                                            const unsigned char* from,
                                                            unsigned char* to, std::size_t bytes) {
    const NibbleTables tables = nibbleTablesOf(factor);
    __m256i low[4], high[4];
    for (int place = 0; place < 4; ++place) {
        low[place] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(tables.low[place])));
        high[place] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(tables.high[place])));
    }
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const std::size_t whole = bytes / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + 32));
        // The words' low bytes and high bytes apart (packed lane by lane; unpacked alike below).
        const __m256i lo =
            _mm256_packus_epi16(_mm256_and_si256(a, lowByte), _mm256_and_si256(b, lowByte));
        const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        const __m256i n0 = _mm256_and_si256(lo, nibble);
        const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(lo, 4), nibble);
        const __m256i n2 = _mm256_and_si256(hi, nibble);
        const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(hi, 4), nibble);
        const __m256i productLow = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(low[0], n0), _mm256_shuffle_epi8(low[1], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(low[2], n2), _mm256_shuffle_epi8(low[3], n3)));
        const __m256i productHigh = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(high[0], n0), _mm256_shuffle_epi8(high[1], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(high[2], n2), _mm256_shuffle_epi8(high[3], n3)));
        auto* first = reinterpret_cast<__m256i*>(to + at);
        auto* second = reinterpret_cast<__m256i*>(to + at + 32);
        _mm256_storeu_si256(first, _mm256_xor_si256(_mm256_loadu_si256(first),
                                                    _mm256_unpacklo_epi8(productLow, productHigh)));
        _mm256_storeu_si256(second,
                            _mm256_xor_si256(_mm256_loadu_si256(second),
                                             _mm256_unpackhi_epi8(productLow, productHigh)));
    }
    return bytes - whole;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

void FieldMultiplyAdd(std::uint16_t factor, const void* from, void* to, std::size_t bytes) {
    if (factor == 0)
        return;
    auto* source = static_cast<unsigned char*>(const_cast<void*>(from));
    auto* target = static_cast<unsigned char*>(to);
#if defined(__x86_64__)
    if (hasAvx2() && bytes >= 64) {
        const std::size_t left = multiplyAddAvx2(factor, source, target, bytes);
        source += bytes - left;
        target += bytes - left;
        bytes = left;
    }
#endif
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
