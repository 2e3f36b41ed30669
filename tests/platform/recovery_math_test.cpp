// The recovery files' arithmetic and hashes against values that follow from their definitions:
// GF(2^16) with the generator 0x1100B (PAR2's), MD5 (RFC 1321) and zlib's CRC32. Built for both
// systems, so each half is held to the same values.
#include "platform/recovery_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::Md5Digest;

// Writes each byte as two lowercase hex digits, high nibble first (0x9e becomes "9e"), matching
// the usual printed form of an MD5.
std::string hex(const Md5Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

Md5Digest md5Of(const std::string& text) {
    return platform::Md5Of(text.data(), text.size());
}

// Reproducible bytes for the regions.
std::vector<std::uint8_t> patterned(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) {
        // The 32-bit state wraps on overflow and each byte takes bits 16 to 23 of it, so a seed
        // always yields the same bytes.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// A place `offset` bytes past a 64-byte boundary inside `storage`.
std::uint8_t* placed(std::vector<std::uint8_t>& storage, std::size_t offset) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    // The first term pads to the next 64-byte boundary, and is zero when the data already sits on
    // one: an address 40 past a boundary gets 24. With offsets up to 16 the region starts at most
    // 79 bytes in, leaving at least 49 of the 128 spare bytes after it.
    return storage.data() + (64 - address % 64) % 64 + offset;
}

TEST(RecoveryMath, IsAvailable) {
    EXPECT_TRUE(platform::RecoveryMathAvailable());
}

TEST(RecoveryMath, ProductsAreThoseOfTheGenerator0x1100B) {
    struct Case {
        std::uint16_t a, b, product;
    };
    // x * x^15 = x^16 = x^12 + x^3 + x + 1; the rest by long multiplication modulo 0x1100B.
    const Case cases[] = {
        {2, 0x8000, 0x100B},
        {0x8000, 0x8000, 0x8EFA},
        {0x1234, 0x5678, 0x6324},
        {0xFFFF, 0xFFFF, 0x0733},
        {3, 7, 9},
        {0xABCD, 1, 0xABCD},
        {0, 0x1234, 0},
        {0x1234, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FieldMultiply(c.a, c.b), c.product) << c.a << " * " << c.b;
        // Each pair is tried both ways round, so a product that depends on operand order fails
        // too.
        EXPECT_EQ(platform::FieldMultiply(c.b, c.a), c.product) << c.b << " * " << c.a;
    }
}

TEST(RecoveryMath, PowersOfTwoAndDivisionUndoMultiplication) {
    struct Case {
        std::uint32_t exponent;
        std::uint16_t power;
    };
    const Case cases[] = {{0, 1},       {1, 2},       {15, 0x8000},
                          {16, 0x100B}, {19, 0x8058}, {256, 0x0B2F},
                          {65535, 1},   {65536, 2},   {65535 + 19, 0x8058}};
    // The cases show powers repeating with period 65535 (2^65535 is 1, and 2^(65535+19) equals
    // 2^19), and 2^16 matches the product 2 * 0x8000 above.
    for (const auto& c : cases)
        EXPECT_EQ(platform::FieldPower2(c.exponent), c.power) << "2^" << c.exponent;
    const std::uint16_t values[] = {1, 2, 3, 0x100B, 0x8000, 0x1234, 0xFFFF};
    // No value is zero, so every division has a nonzero divisor.
    for (const auto a : values)
        for (const auto b : values) {
            EXPECT_EQ(platform::FieldDivide(platform::FieldMultiply(a, b), b), a) << a << ", " << b;
            EXPECT_EQ(platform::FieldMultiply(platform::FieldDivide(a, b), b), a) << a << ", " << b;
        }
}

// Each little-endian word of the target gains factor * the source's word, whatever path the
// library takes for the region's size (its SIMD body, the head and tail around it).
TEST(RecoveryMath, MultiplyAddOverRegionsMatchesTheProductOfEachWord) {
    // All sizes are even, as the region is worked in 16-bit words; they fall below, on and just
    // past multiples of 16, 32 and 64 bytes.
    const std::size_t sizes[] = {2, 14, 16, 30, 32, 62, 64, 66, 1000, 4096, 65538, 1 << 20};
    const std::uint16_t factors[] = {0, 1, 2, 0x8000, 0x1234, 0xFFFF};
    // Offset 0 puts both regions on a 64-byte boundary, 16 keeps them 16-byte aligned, and 2
    // leaves them only word-aligned.
    const std::size_t offsets[] = {0, 16, 2};
    for (const auto size : sizes)
        for (const auto factor : factors)
            for (const auto offset : offsets) {
                auto from = patterned(size + 128, static_cast<std::uint32_t>(size + factor));
                auto to = patterned(size + 128, static_cast<std::uint32_t>(size * 3 + offset));
                const auto toBefore = to;
                const std::uint8_t* source = placed(from, offset);
                std::uint8_t* target = placed(to, offset);
                const std::size_t start = static_cast<std::size_t>(target - to.data());
                platform::FieldMultiplyAdd(factor, source, target, size);
                for (std::size_t i = 0; i < size; i += 2) {
                    const auto word = [](const std::uint8_t* at) {
                        return static_cast<std::uint16_t>(at[0] | at[1] << 8);
                    };
                    // Addition in GF(2^16) is XOR, so each word gains the product by XOR: factor 0
                    // leaves the target as it was, and factor 1 XORs the source word in.
                    const std::uint16_t expected =
                        word(&toBefore[start + i]) ^
                        platform::FieldMultiply(factor, word(source + i));
                    if (word(target + i) != expected) {
                        ADD_FAILURE() << "size " << size << ", factor " << factor << ", offset "
                                      << offset << ": word " << i / 2 << " is " << word(target + i)
                                      << ", not " << expected;
                        // One report per case, at the first wrong word, rather than one for every
                        // word after it.
                        break;
                    }
                }
                // Nothing around the region is touched.
                EXPECT_EQ(std::memcmp(to.data(), toBefore.data(), start), 0);
                EXPECT_EQ(std::memcmp(to.data() + start + size, toBefore.data() + start + size,
                                      to.size() - start - size),
                          0)
                    << "size " << size << ", factor " << factor << ", offset " << offset;
            }
}

TEST(RecoveryMath, Md5OfKnownTexts) {
    EXPECT_EQ(hex(md5Of("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(md5Of("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(md5Of("The quick brown fox jumps over the lazy dog")),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(hex(md5Of(std::string(1000000, 'a'))), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(RecoveryMath, Md5InPartsIsTheWholesAndFinishStartsAgain) {
    const std::string million(1000000, 'a');
    platform::Md5 md5;
    // Parts grow as 1, 4, 13, 40, 121 and so on, so their edges fall at varied places in the
    // 64-byte blocks; min clips the last one to what is left.
    for (std::size_t at = 0, part = 1; at < million.size(); at += part, part = part * 3 + 1)
        md5.add(million.data() + at, std::min(part, million.size() - at));
    EXPECT_EQ(hex(md5.finish()), "7707d6ae4e027c70eea2a935c2296f21");
    // A second finish with nothing added gives the empty text's digest, so finish starts the hash
    // afresh for the "abc" that follows.
    EXPECT_EQ(hex(md5.finish()), "d41d8cd98f00b204e9800998ecf8427e");
    md5.add("abc", 3);
    EXPECT_EQ(hex(md5.finish()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(RecoveryMath, Md5CopiesHashOnIndependently) {
    platform::Md5 original;
    original.add("ab", 2);
    // The copy carries the state after "ab"; from here the copy hashes "abc" and the original
    // hashes "abcd".
    platform::Md5 copy(original);
    copy.add("c", 1);
    original.add("c", 1);
    original.add("d", 1);
    EXPECT_EQ(hex(copy.finish()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(original.finish()), "e2fc714c4727ee9395f324cd2e7f331f"); // "abcd"
    platform::Md5 assigned;
    assigned.add("unrelated", 9);
    // original was reset by its finish above, so it holds just "a" when assigned; assigned's
    // "unrelated" is dropped, and the later "x" reaches only original, leaving assigned to hash
    // "abc".
    original.add("a", 1);
    assigned = original;
    original.add("x", 1);
    assigned.add("bc", 2);
    EXPECT_EQ(hex(assigned.finish()), "900150983cd24fb0d6963f7d28e17f72");
    std::vector<platform::Md5> many(3);
    many[1].add("abc", 3);
    // Growing from 3 to 40 elements may move or copy the existing ones into new storage; many[1]
    // must keep its state through it.
    many.resize(40);
    EXPECT_EQ(hex(many[1].finish()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(RecoveryMath, Crc32OfKnownTextsAndContinued) {
    const std::string digits = "123456789";
    // The first argument is the value to continue from, 0 for a new checksum; 0xCBF43926 is the
    // known CRC32 of "123456789".
    EXPECT_EQ(platform::Crc32(0, digits.data(), digits.size()), 0xCBF43926u);
    EXPECT_EQ(platform::Crc32(platform::Crc32(0, digits.data(), 4), digits.data() + 4, 5),
              0xCBF43926u);
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(platform::Crc32(0, fox.data(), fox.size()), 0x414FA339u);
    EXPECT_EQ(platform::Crc32(0, "", 0), 0u);
}

} // namespace
