#pragma once
// Which set a join takes from the file it is given: a piece of a set leads to the set's first
// piece, another tool's numbered volume (or one of GNU split's suffixes) to the first volume, and
// anything else is taken as named.

#include "engine/path_rules.h"
#include "engine/piece_naming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

enum class SetForm {
    AsNamed, // no piece of any set: that file, then its chain by the successor rule
    Pieces,  // a set of ours, from its first piece NAME.3h0
    Volumes, // another tool's volumes: numbered from NAME.001, or GNU split's from NAME.aa
};

struct SetStart {
    SetForm form = SetForm::AsNamed;
    std::string first;     // the file the chain begins with (it need not exist)
    std::string base;      // the first file without its extension: the output to propose
    std::size_t width = 0; // Volumes: the digits of a number, at least
    // Volumes named by GNU split's suffixes (then the chain counts from NAME.aa or NAME.00).
    std::optional<SplitSuffixes> suffixes;

    // The file that follows `previous` in the chain as its file `index` (counted from 0).
    std::string next(const std::string& previous, std::int64_t index,
                     const PathRules& rules = PathRules::native()) const;
    // The name file `index` of the set has, wherever the chain went.
    std::string pathAt(std::int64_t index) const;
    // Some file of the set numbered `index` or later exists, whatever gaps come before it.
    bool anyFrom(std::int64_t index) const;
};

// Reads `start` as the successor rule does (and compares names as the file system does).
SetStart SetStartOf(const std::string& start, const PathRules& rules = PathRules::native());

} // namespace engine
