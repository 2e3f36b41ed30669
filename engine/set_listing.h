#pragma once
// Finds the pieces of a set that lie beyond a number, wherever gaps are: by listing the folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class Counted {
    ByJoin,   // files, not folders; a dangling link does not count
    AnyEntry, // everything but folders: a dangling link too, whose target may come later
};

// Numbers, in order, of the pieces of `source`'s set numbered `from` or more. Where the folder
// cannot be listed, the unbroken run of pieces from `from` on.
std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from,
                                     Counted counted = Counted::ByJoin);

} // namespace engine
