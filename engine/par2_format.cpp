/*
 * Builds the bytes of PAR2 2.0 packets. A shared header lays out magic, length, hash, set ID and
 * type. Packet fills the header's hash from the set ID, the type and the body. Each body builder
 * lays out its fields little-endian, pads where a name can leave an odd length, and hands the body
 * to Packet. The recovery packet is built as a head only, whose hash already covers slice data
 * that the caller streams after it. File IDs, the main packet's ID order and the input slice
 * constants also come from here.
 */
#include "engine/par2_format.h"

#include <cstring>

namespace engine::par2 {
namespace {

constexpr char Magic[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};

// Low byte first, `bytes` bytes in all: 0x0102 in 4 bytes gives 02 01 00 00.
void putLittle(std::string& to, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to += static_cast<char>((value >> (8 * i)) & 0xff);
}

void putDigest(std::string& to, const Md5Digest& digest) {
    to.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// A size of 7 gets one zero byte; a size of 8 gets none, since the outer modulo turns 4 into 0.
void padToFour(std::string& text) {
    text.append((4 - text.size() % 4) % 4, '\0');
}

// 8 bytes of magic, an 8-byte length and three 16-byte fields make the 64 bytes of HeaderSize. The
// type is copied as exactly 16 bytes, zeros included.
std::string header(std::uint64_t length, const Md5Digest& hash, const Md5Digest& setId,
                   const char* type) {
    std::string head(Magic, sizeof Magic);
    putLittle(head, length, 8);
    putDigest(head, hash);
    putDigest(head, setId);
    head.append(type, 16);
    return head;
}

// Euclid's algorithm.
unsigned gcd(unsigned a, unsigned b) {
    while (b != 0) {
        const unsigned r = a % b;
        a = b;
        b = r;
    }
    return a;
}

} // namespace

// Each type holds 16 bytes, embedded zeros included, so it is always read by that length and never
// up to its first zero.
const char* const MainType = "PAR 2.0\0Main\0\0\0\0";
const char* const FileDescriptionType = "PAR 2.0\0FileDesc";
const char* const SliceChecksType = "PAR 2.0\0IFSC\0\0\0\0";
const char* const RecoveryType = "PAR 2.0\0RecvSlic";
const char* const CreatorType = "PAR 2.0\0Creator\0";

// The fields are hashed back to back: the head hash, the 8-byte length, then the name unpadded.
Md5Digest FileIdOf(const Md5Digest& headHash, std::uint64_t length, const std::string& name) {
    std::string fields;
    putDigest(fields, headHash);
    putLittle(fields, length, 8);
    fields += name;
    return platform::Md5Of(fields.data(), fields.size());
}

// Compares from byte 15 down, the most significant byte of a little-endian number, so the first
// unequal byte decides. Equal IDs give false.
bool IdBefore(const Md5Digest& a, const Md5Digest& b) {
    for (int i = 15; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// 65535 is 3·5·17·257, so exponents with any of those factors are skipped. A count of 4 takes
// exponents 1, 2, 4 and 7. Each constant is FieldPower2 of its exponent, and a count of zero gives
// none.
std::vector<std::uint16_t> InputConstants(std::int64_t count) {
    std::vector<std::uint16_t> constants;
    constants.reserve(static_cast<std::size_t>(count));
    for (unsigned exponent = 1; static_cast<std::int64_t>(constants.size()) < count; ++exponent)
        if (gcd(65535, exponent) == 1)
            constants.push_back(platform::FieldPower2(exponent));
    return constants;
}

// The IDs are laid out in the order given, so the caller sorts them with IdBefore; their count
// takes 4 bytes.
std::string MainBody(std::uint64_t sliceSize, const std::vector<Md5Digest>& sortedIds) {
    std::string body;
    putLittle(body, sliceSize, 8);
    putLittle(body, sortedIds.size(), 4);
    for (const Md5Digest& id : sortedIds)
        putDigest(body, id);
    return body;
}

// The hash covers everything after the header's hash field, and the length counts the header and
// the body.
std::string Packet(const Md5Digest& setId, const char* type, const std::string& body) {
    std::string hashed;
    putDigest(hashed, setId);
    hashed.append(type, 16);
    hashed += body;
    const Md5Digest hash = platform::Md5Of(hashed.data(), hashed.size());
    return header(HeaderSize + body.size(), hash, setId, type) + body;
}

std::string FileDescriptionPacket(const Md5Digest& setId, const FileDescription& file) {
    std::string body;
    putDigest(body, file.id);
    putDigest(body, file.hash);
    putDigest(body, file.headHash);
    putLittle(body, file.length, 8);
    body += file.name;
    padToFour(body);
    return Packet(setId, FileDescriptionType, body);
}

// Each slice takes 20 bytes after the 16-byte file ID, so the body stays a multiple of 4 without
// padding.
std::string SliceChecksPacket(const Md5Digest& setId, const Md5Digest& fileId,
                              const std::vector<SliceCheck>& slices) {
    std::string body;
    putDigest(body, fileId);
    for (const SliceCheck& slice : slices) {
        putDigest(body, slice.md5);
        putLittle(body, slice.crc, 4);
    }
    return Packet(setId, SliceChecksType, body);
}

std::string CreatorPacket(const Md5Digest& setId) {
    std::string body = "Kerbolo";
    padToFour(body);
    return Packet(setId, CreatorType, body);
}

// Hashes the same fields Packet would, without copying the slice into a string. The length counts
// the `sliceSize` bytes that the caller writes after the returned head and its 4-byte exponent.
std::string RecoveryPacketHead(const Md5Digest& setId, std::uint32_t exponent, const void* data,
                               std::size_t sliceSize) {
    std::string exponentField;
    putLittle(exponentField, exponent, 4);
    platform::Md5 md5;
    md5.add(setId.data(), setId.size());
    md5.add(RecoveryType, 16);
    md5.add(exponentField.data(), exponentField.size());
    md5.add(data, sliceSize);
    return header(HeaderSize + 4 + sliceSize, md5.finish(), setId, RecoveryType) + exponentField;
}

} // namespace engine::par2
