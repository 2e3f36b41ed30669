#pragma once
// Finds the pieces of a set that lie beyond a number, wherever gaps are: by listing the folder.

#include "engine/piece_naming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class Counted {
    ByJoin,   // files, not folders; a dangling link does not count
    AnyEntry, // everything but folders: a dangling link too, whose target may come later
};

// The number of the piece of `source`'s set that `name` (a file name) is; nothing for a name
// that is no piece of that set.
std::optional<std::int64_t> PieceNumberOf(const std::string& source, const std::string& name);

// Numbers, in order, of the pieces of `source`'s set numbered `from` or more. Where the folder
// cannot be listed, the unbroken run of pieces from `from` on.
std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from,
                                     Counted counted = Counted::ByJoin);

// The same for another tool's numbered volumes of `base` (VolumePath) with `width` digits.
std::optional<std::int64_t> VolumeNumberOf(const std::string& base, std::size_t width,
                                           const std::string& name);
std::vector<std::int64_t> VolumesFrom(const std::string& base, std::size_t width,
                                      std::int64_t from);
// The same for GNU split's suffixes of `base` in `form` (SplitVolumePath), by index from 0.
std::vector<std::int64_t> SplitVolumesFrom(const std::string& base, const SplitSuffixes& form,
                                           std::int64_t from);

} // namespace engine
