/*
 * Reads PAR2 packets from files and builds a recovery set from them, and finds the set name and
 * PAR2 files that belong with a piece. parseFile scans each file, keeping the bodies of small
 * packets but only the position of each recovery slice's data. setOf builds a set from one main
 * packet and the packets sharing its set ID. ReadRecoverySet parses every path first, then tries
 * main packets in order and returns the first valid set that describes the asked file.
 */
#include "engine/par2_reading.h"

#include "engine/open_file.h"
#include "platform/file_functions.h"
#include "platform/path_parts.h"

#include <algorithm>
#include <cstring>

namespace engine::par2 {
namespace {

// Bounds on what a PAR2 file may claim, beyond which it is not believed.
constexpr std::uint64_t LargestSlice = std::uint64_t{1} << 31;
// Description, main and check bodies are held in memory whole, so their size is capped at 1 MiB;
// recovery bodies are only hashed.
constexpr std::uint64_t LargestDescriptionPacket = 1 << 20;
constexpr std::uint64_t LargestFile = std::uint64_t{1} << 50;

// Little-endian: the last byte is shifted in first, so bytes 01 02 give 0x0201.
std::uint64_t little(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

Md5Digest digestAt(const unsigned char* at) {
    Md5Digest digest;
    std::memcpy(digest.data(), at, digest.size());
    return digest;
}

struct PacketAt {
    std::int64_t offset = 0;
    std::uint64_t length = 0;
    Md5Digest hash{}, setId{};
    std::string type;
    std::uint32_t exponent = 0; // of a recovery slice
};

// Reads every packet of `path` whose header is whole and whose hash holds. Damaged stretches are
// passed over four bytes at a time, as packets begin on four-byte boundaries.
void parseFile(const std::string& path, std::vector<std::pair<PacketAt, std::string>>& small,
               std::vector<std::pair<PacketAt, RecoverySliceAt>>& slices) {
    OpenFile file(platform::FileOpen(path));
    if (!file.valid())
        return;
    const auto size = platform::FileSeek(file.get(), 0, platform::SeekOrigin::End);
    if (size < 0)
        return;
    std::vector<unsigned char> buffer(1 << 20);
    for (std::int64_t at = 0; at + static_cast<std::int64_t>(HeaderSize) <= size;) {
        unsigned char head[HeaderSize];
        if (!ReadWholeAt(file.get(), head, sizeof head, at))
            return;
        PacketAt packet;
        packet.offset = at;
        packet.length = little(head + 8, 8);
        // A packet is believed only with the magic and a length that is at least the header plus
        // four, a multiple of four, and within the file; anything else moves on four bytes.
        const bool framed = std::memcmp(head, "PAR2\0PKT", 8) == 0 &&
                            packet.length >= HeaderSize + 4 && packet.length % 4 == 0 &&
                            packet.length <= static_cast<std::uint64_t>(size - at);
        if (!framed) {
            at += 4;
            continue;
        }
        packet.hash = digestAt(head + 16);
        packet.setId = digestAt(head + 32);
        packet.type.assign(reinterpret_cast<const char*>(head + 48), 16);
        // The hash covers the set ID, the type and the body.
        platform::Md5 md5;
        // Hashing starts at offset 32, the 16-byte set ID followed by the 16-byte type, and the
        // body chunks are added below.
        md5.add(head + 32, 32);
        std::string body;
        const bool isRecovery = packet.type == std::string(RecoveryType, 16);
        const std::uint64_t bodyLength = packet.length - HeaderSize;
        if (!isRecovery && bodyLength > LargestDescriptionPacket) {
            at += 4;
            continue;
        }
        bool read = true;
        for (std::uint64_t done = 0; done < bodyLength && read;) {
            const auto now = static_cast<std::int64_t>(
                std::min<std::uint64_t>(buffer.size(), bodyLength - done));
            read = ReadWholeAt(file.get(), buffer.data(), now,
                               at + static_cast<std::int64_t>(HeaderSize + done));
            md5.add(buffer.data(), static_cast<std::size_t>(now));
            if (!isRecovery)
                body.append(reinterpret_cast<const char*>(buffer.data()),
                            static_cast<std::size_t>(now));
            else if (done == 0)
                body.assign(reinterpret_cast<const char*>(buffer.data()), 4);
            done += static_cast<std::uint64_t>(now);
        }
        // A failed read or hash steps four bytes rather than the claimed length, so a damaged
        // length cannot hide the packets after it.
        if (!read || md5.finish() != packet.hash) {
            at += 4;
            continue;
        }
        if (isRecovery) {
            packet.exponent = static_cast<std::uint32_t>(
                little(reinterpret_cast<const unsigned char*>(body.data()), 4));
            slices.push_back({packet, {path, at + static_cast<std::int64_t>(HeaderSize) + 4}});
        } else {
            small.push_back({packet, body});
        }
        at += static_cast<std::int64_t>(packet.length);
    }
}

} // namespace

bool RecoverySet::whole() const {
    return setId && std::all_of(files.begin(), files.end(), [](const auto& f) {
               return f.second.described && f.second.checked;
           });
}

namespace {

using SmallPackets = std::vector<std::pair<PacketAt, std::string>>;
using SlicePackets = std::vector<std::pair<PacketAt, RecoverySliceAt>>;

// The set a main packet opens, with its files' descriptions and checks and its recovery slices;
// no set ID where the packet is not one.
RecoverySet setOf(const PacketAt& main, const std::string& body, const SmallPackets& small,
                  const SlicePackets& slices) {
    RecoverySet set;
    if (body.size() < 12)
        return set;
    const std::string descType(FileDescriptionType, 16), checksType(SliceChecksType, 16);
    const auto* at = reinterpret_cast<const unsigned char*>(body.data());
    // The main body begins with an 8-byte slice size and a 4-byte file count, followed by 16-byte
    // file IDs from offset 12.
    const std::uint64_t sliceSize = little(at, 8);
    const std::uint64_t count = little(at + 8, 4);
    // The set ID is the hash of the main packet's body.
    if (sliceSize == 0 || sliceSize % 4 != 0 || sliceSize > LargestSlice || count == 0 ||
        count > static_cast<std::uint64_t>(MaxInputSlices) || body.size() < 12 + 16 * count ||
        (body.size() - 12) % 16 != 0 || platform::Md5Of(body.data(), body.size()) != main.setId)
        return set;
    // Reaching here needs a slice size that is a nonzero multiple of four up to 2^31, a count
    // within MaxInputSlices, room for that many IDs in whole 16-byte units, and a body whose MD5
    // equals the packet's set ID.
    set.setId = main.setId;
    set.sliceSize = sliceSize;
    for (std::uint64_t i = 0; i < count; ++i)
        set.ids.push_back(digestAt(at + 12 + 16 * i));
    // An entry is made for each listed ID, so the finds below ignore packets for other files; a
    // repeated ID shares one entry.
    for (const Md5Digest& id : set.ids)
        set.files[id];
    for (const auto& [packet, text] : small) {
        if (packet.setId != *set.setId || packet.type != descType || text.size() < 56)
            continue;
        const auto* d = reinterpret_cast<const unsigned char*>(text.data());
        const auto found = set.files.find(digestAt(d));
        // The first description that passes every check wins; one rejected by the name or length
        // tests does not block a later copy.
        if (found == set.files.end() || found->second.described)
            continue;
        FileDescription file;
        file.id = digestAt(d);
        file.hash = digestAt(d + 16);
        file.headHash = digestAt(d + 32);
        // Description layout: file ID at 0, hash at 16, headHash at 32, length at 48, and the name
        // from 56.
        file.length = little(d + 48, 8);
        file.name = text.substr(56);
        file.name.erase(std::find(file.name.begin(), file.name.end(), '\0'), file.name.end());
        // Only a plain name beside the PAR2 files: never a path that leads elsewhere.
        if (file.length > LargestFile || file.name.empty() || file.name == "." ||
            file.name == ".." || file.name.find_first_of("/\\:") != std::string::npos)
            continue;
        found->second.file = file;
        found->second.described = true;
    }
    std::uint64_t inputSlices = 0;
    for (const auto& [packet, text] : small) {
        if (packet.setId != *set.setId || packet.type != checksType || text.size() < 16)
            continue;
        const auto* c = reinterpret_cast<const unsigned char*>(text.data());
        const auto found = set.files.find(digestAt(c));
        if (found == set.files.end() || !found->second.described || found->second.checked)
            continue;
        const std::uint64_t slicesOfFile =
            (found->second.file.length + set.sliceSize - 1) / set.sliceSize;
        // Each entry is 20 bytes after the 16-byte file ID: an MD5, then a 4-byte value read at
        // offset 16 within it.
        if (text.size() != 16 + 20 * slicesOfFile)
            continue;
        for (std::uint64_t i = 0; i < slicesOfFile; ++i)
            found->second.slices.push_back(
                {digestAt(c + 16 + 20 * i),
                 static_cast<std::uint32_t>(little(c + 32 + 20 * i, 4))});
        found->second.checked = true;
        inputSlices += slicesOfFile;
    }
    // PAR2 numbers no more input slices than it has constants for.
    if (inputSlices > static_cast<std::uint64_t>(MaxInputSlices)) {
        // Too many input slices in total leave the set unusable, with no files and no set ID.
        set.files.clear();
        set.setId.reset();
        return set;
    }
    // A slice counts only with exactly one slice of data after its exponent; emplace keeps the
    // first packet per exponent, in path order and then file order.
    for (const auto& [packet, slice] : slices)
        if (packet.setId == *set.setId && packet.length == HeaderSize + 4 + set.sliceSize &&
            packet.exponent < MaxRecoverySlices)
            set.recovery.emplace(packet.exponent, slice);
    return set;
}

} // namespace

RecoverySet ReadRecoverySet(const std::vector<std::string>& paths, const std::string& describing) {
    SmallPackets small;
    SlicePackets slices;
    // Every file is parsed before any main packet is looked at, so descriptions and slices may
    // come from any of them.
    for (const std::string& path : paths)
        parseFile(path, small, slices);
    const std::string mainType(MainType, 16);
    // Set IDs already built, so further copies of the same main packet are not built again.
    std::vector<Md5Digest> tried;
    for (const auto& [packet, body] : small) {
        if (packet.type != mainType ||
            std::find(tried.begin(), tried.end(), packet.setId) != tried.end())
            continue;
        RecoverySet set = setOf(packet, body, small, slices);
        if (!set.setId)
            continue;
        tried.push_back(*set.setId);
        // Files beside the set may hold another's recovery set too (a neighbour whose name
        // begins with the set's): the one taken describes the file asked about.
        if (describing.empty() ||
            std::any_of(set.files.begin(), set.files.end(), [&](const auto& file) {
                return file.second.described &&
                       platform::SameName(file.second.file.name, describing);
            }))
            return set;
    }
    return {};
}

std::string SetNameOf(const std::string& piece) {
    const std::string name = platform::NameOf(piece);
    // Only the last dot matters: "a.bin.3h007" and "a.bin.007" both give "a.bin", while "a.bin"
    // and "a.3h" stay as they are.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    std::string suffix = name.substr(dot + 1);
    if (suffix.starts_with("3h"))
        suffix = suffix.substr(2);
    if (!suffix.empty() && suffix.find_first_not_of("0123456789") == std::string::npos)
        return name.substr(0, dot);
    return name;
}

bool IsFileOfSet(const std::string& name, const std::string& setName) {
    return name != setName && SetNameOf(name) == setName;
}

std::vector<std::string> RecoveryFilesBeside(const std::string& piece) {
    const std::string folder = platform::FolderOf(piece);
    const std::string setName = SetNameOf(piece);
    const auto names = platform::ListFolder(folder, [&](const std::string& name) {
        // A prefix match, so PAR2 files of neighbouring sets with longer names are let through
        // here; the name passed to ReadRecoverySet picks between them.
        return name.starts_with(setName) && name.size() > 5 && name.ends_with(".par2");
    });
    std::vector<std::string> paths;
    if (names)
        for (const std::string& name : *names)
            paths.push_back(folder + name);
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace engine::par2
