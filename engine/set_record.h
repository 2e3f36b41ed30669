#pragma once
// The record a split writes beside its pieces: one line per piece, in order, then one for the
// whole file, each "<hash>  <file name>" as xxhsum -H2 writes it (XXH3, 128 bits). Standard tools
// can check a set with it; the join takes it as the authority on what the set holds.

#include "engine/path_rules.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

inline constexpr const char* RecordSuffix = ".3h.xxh128";

struct Hash128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

// The hash of a whole buffer, for tests and small checks.
Hash128 HashOf(const void* data, std::size_t size);

// Where the record of `source`'s set lies: beside the pieces.
std::string RecordPathOf(const std::string& source);

// One line of the record, newline included. A name holding a backslash, a newline or a carriage
// return is escaped as GNU checksum tools escape it: a backslash before the line, and \\, \n, \r.
std::string RecordLine(const Hash128& hash, const std::string& name);

struct RecordedFile {
    std::string name;
    Hash128 hash;
};

struct SetRecord {
    std::vector<Hash128> pieces; // in order
    // The set's recovery files, listed after the pieces (par2_naming.h).
    std::vector<RecordedFile> recoveryFiles;
    Hash128 whole;
    // The record goes on beyond the pieces asked for and was read no further: `pieces` holds
    // those, and `whole` is not known.
    bool listsMore = false;
};

// Why a record could not be read.
enum class RecordFailure { Unreadable, InUse };

// Reads the record at `path` of the set whose pieces are `base` + ".3h0", ".3h1", ... (file
// names only). Nothing when it cannot be read, a line has the wrong form, or a piece line names
// another file than the piece of its place; `failure`, when given, then says whether another
// action holds it. Reading stops after `pieceLimit` piece lines when more follow, so a record
// of any length costs no more than the set it is compared with.
std::optional<SetRecord> ReadRecord(const std::string& path, const std::string& base,
                                    std::int64_t pieceLimit = INT64_MAX,
                                    RecordFailure* failure = nullptr);

} // namespace engine
