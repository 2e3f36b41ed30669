#pragma once
// PAR2 2.0 packets, as the public format lays them out: every integer little-endian, every
// packet a 64-byte header (magic, length, the MD5 of what follows the hash, the recovery set's
// ID, the type) and a body whose length is a multiple of 4.

#include "platform/recovery_math.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace engine::par2 {

using Md5Digest = platform::Md5Digest;

// The field's exponents of input slice constants are those prime to 65535: 32,768 of them.
inline constexpr std::int64_t MaxInputSlices = 32768;
// Recovery exponents run below 65535.
inline constexpr std::int64_t MaxRecoverySlices = 65535;
inline constexpr std::int64_t HeadLength = 16384; // the hash of a file's first 16 KiB
inline constexpr std::size_t HeaderSize = 64;

// A slice's checks, as the IFSC packet holds them: of the slice padded with zeros.
struct SliceCheck {
    Md5Digest md5{};
    std::uint32_t crc = 0;
};

struct FileDescription {
    Md5Digest id{};
    Md5Digest hash{};     // of the whole file
    Md5Digest headHash{}; // of its first 16 KiB
    std::uint64_t length = 0;
    std::string name; // without its folder
};

// The file's ID: the MD5 of its head's hash, its length and its name.
Md5Digest FileIdOf(const Md5Digest& headHash, std::uint64_t length, const std::string& name);
// IDs in the order of the main packet: as 128-bit little-endian numbers.
bool IdBefore(const Md5Digest& a, const Md5Digest& b);
// The constants of the first `count` input slices in the set's order.
std::vector<std::uint16_t> InputConstants(std::int64_t count);

// Whole packets of the set `setId`.
std::string MainBody(std::uint64_t sliceSize, const std::vector<Md5Digest>& sortedIds);
std::string Packet(const Md5Digest& setId, const char* type, const std::string& body);
std::string FileDescriptionPacket(const Md5Digest& setId, const FileDescription& file);
std::string SliceChecksPacket(const Md5Digest& setId, const Md5Digest& fileId,
                              const std::vector<SliceCheck>& slices);
std::string CreatorPacket(const Md5Digest& setId);
// The header and exponent of a recovery slice packet whose data follows it.
std::string RecoveryPacketHead(const Md5Digest& setId, std::uint32_t exponent, const void* data,
                               std::size_t sliceSize);

// Where slices held one after another start: on 64-byte boundaries, as the field's vector
// paths need.
inline std::size_t SliceStride(std::size_t sliceSize) {
    return (sliceSize + 63) / 64 * 64;
}

// Memory aligned for the field's vector paths, in whole 64-byte blocks (one at least).
struct AlignedFree {
    void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
using AlignedBuffer = std::unique_ptr<unsigned char[], AlignedFree>;
inline AlignedBuffer AlignedBufferOf(std::size_t size) {
    const std::size_t rounded = std::max<std::size_t>(64, (size + 63) / 64 * 64);
    return AlignedBuffer(
        static_cast<unsigned char*>(::operator new[](rounded, std::align_val_t{64})));
}

extern const char* const MainType;
extern const char* const FileDescriptionType;
extern const char* const SliceChecksType;
extern const char* const RecoveryType;
extern const char* const CreatorType;

} // namespace engine::par2
