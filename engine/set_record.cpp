/*
 * Writes and reads a set's record in xxhsum's 128-bit text form. RecordLine gives a hash as
 * canonical hex and escapes names GNU-style. ReadRecord reads the file in 64 KiB blocks, splits it
 * at newlines and parses each line. It holds back one entry, so that the last line can be taken as
 * the whole file while each earlier one is placed as a piece or a recovery file.
 */
#include "engine/set_record.h"

#include "engine/par2_naming.h"
#include "engine/piece_naming.h"
#include "platform/file_functions.h"

#include <cstdint>
#include <xxhash.h>
#if (defined(__x86_64__) || defined(__i386__)) && !defined(XXH_INLINE_ALL)
#include <xxh_x86dispatch.h>
#endif

#include "engine/open_file.h"

namespace engine {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// A hash, two spaces and a file name, escaped: far below this.
constexpr std::size_t MaxLineLength = 4096;

std::string hexOf(const Hash128& hash) {
    XXH128_canonical_t canonical;
    // The library's hash struct holds the low half first, so the fields swap going in. The
    // canonical form writes the high half first, giving 32 lowercase hex digits.
    XXH128_canonicalFromHash(&canonical, XXH128_hash_t{hash.low, hash.high});
    std::string hex;
    for (const unsigned char byte : canonical.digest) {
        hex += HexDigits[byte >> 4];
        hex += HexDigits[byte & 15];
    }
    return hex;
}

std::optional<Hash128> hashFromHex(const std::string& hex) {
    if (hex.size() != 32)
        return std::nullopt;
    XXH128_canonical_t canonical;
    for (std::size_t i = 0; i < 16; ++i) {
        int value = 0;
        for (const char c : {hex[2 * i], hex[2 * i + 1]}) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return std::nullopt;
            // Two digits make a byte: '3' then 'f' give 3*16+15 = 63.
            value = value * 16 + digit;
        }
        canonical.digest[i] = static_cast<unsigned char>(value);
    }
    const XXH128_hash_t hash = XXH128_hashFromCanonical(&canonical);
    return Hash128{hash.high64, hash.low64};
}

bool needsEscape(const std::string& name) {
    return name.find_first_of("\\\n\r") != std::string::npos;
}

std::string escaped(const std::string& name) {
    std::string text;
    for (const char c : name) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::optional<std::string> unescaped(const std::string& text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        // A backslash at the end, or before anything but a backslash, n or r, makes the name
        // unreadable.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            name += '\\';
            break;
        case 'n':
            name += '\n';
            break;
        case 'r':
            name += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return name;
}

bool isRecoveryFileOf(const std::string& name, const std::string& base) {
    // A recovery file is named as the piece stem, a dot, then a part that IsRecoveryNamePart
    // accepts. A name that ends at the dot is not one.
    const std::string head = base + PieceSuffix + ".";
    return name.size() > head.size() && name.starts_with(head) &&
           IsRecoveryNamePart(name.substr(head.size()));
}

struct RecordEntry {
    Hash128 hash;
    std::string name;
};

std::optional<RecordEntry> parseLine(std::string line) {
    // The leading backslash is dropped before the fixed layout is checked, so the hash still
    // starts the line.
    const bool escapedLine = !line.empty() && line[0] == '\\';
    if (escapedLine)
        line.erase(0, 1);
    // 32 hex digits, two spaces and at least one name character make 35.
    if (line.size() < 35 || line[32] != ' ' || line[33] != ' ')
        return std::nullopt;
    const auto hash = hashFromHex(line.substr(0, 32));
    if (!hash)
        return std::nullopt;
    std::string name = line.substr(34);
    if (escapedLine) {
        auto plain = unescaped(name);
        if (!plain)
            return std::nullopt;
        name = std::move(*plain);
    }
    return RecordEntry{*hash, std::move(name)};
}

} // namespace

Hash128 HashOf(const void* data, std::size_t size) {
    const XXH128_hash_t hash = XXH3_128bits(data, size);
    return {hash.high64, hash.low64};
}

std::string RecordPathOf(const std::string& source) {
    return source + RecordSuffix;
}

std::string RecordLine(const Hash128& hash, const std::string& name) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
    const bool escape = needsEscape(name);
    std::string line = escape ? "\\" : "";
    line += hexOf(hash);
    line += "  ";
    line += escape ? escaped(name) : name;
    line += '\n';
    return line;
}

std::optional<SetRecord> ReadRecord(const std::string& path, const std::string& base,
                                    std::int64_t pieceLimit, RecordFailure* failure) {
    // Unreadable is set first so that every early return carries a reason. Only a failed open that
    // the platform reports as held becomes InUse.
    if (failure)
        *failure = RecordFailure::Unreadable;
    // Opened as pieces are: a FIFO or a device in the record's place is refused, never waited on.
    OpenFile file(platform::FileOpen(path));
    if (!file.valid()) {
        if (failure && platform::OpenFailedAsHeld())
            *failure = RecordFailure::InUse;
        return std::nullopt;
    }
    SetRecord record;
    std::optional<RecordEntry> previous;
    std::string line;
    char buffer[1 << 16];
    for (;;) {
        const std::int64_t got = platform::FileRead(file.get(), buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                // A line longer than any real entry ends the read, so a file that is no record is
                // not gathered into memory.
                if (line.size() > MaxLineLength)
                    return std::nullopt;
                continue;
            }
            auto entry = parseLine(line);
            line.clear();
            if (!entry)
                return std::nullopt;
            // Every line but the last names the piece of its place, or after the pieces a recovery
            // file of the set; the last, the whole file.
            if (previous && isRecoveryFileOf(previous->name, base)) {
                record.recoveryFiles.push_back({previous->name, previous->hash});
            } else if (previous) {
                // Recovery files follow all pieces, so a piece line after one rejects the record.
                if (!record.recoveryFiles.empty())
                    return std::nullopt;
                const auto number = static_cast<std::int64_t>(record.pieces.size());
                // With pieceLimit 3, a fourth entry that is neither a recovery file nor the last
                // line returns the three pieces held. listsMore is set, and whole keeps its
                // default.
                if (number == pieceLimit) {
                    record.listsMore = true;
                    return record;
                }
                // The n-th piece line must name the piece numbered n, counting from 0.
                if (!platform::SameName(previous->name, PiecePath(base, number)))
                    return std::nullopt;
                record.pieces.push_back(previous->hash);
            }
            previous = std::move(entry);
        }
    }
    // A record cut short ends in a piece line, or in the middle of a line.
    if (!line.empty() || !previous || record.pieces.empty() ||
        !platform::SameName(previous->name, base))
        return std::nullopt;
    // The held-back last line names base itself and gives the whole-file hash.
    record.whole = previous->hash;
    return record;
}

} // namespace engine
