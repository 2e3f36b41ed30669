#pragma once
// Finds the pieces of a set that lie beyond a number, wherever gaps are: by listing the folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Numbers, in order, of the pieces of `source`'s set numbered `from` or more that a join would
// count (files, not folders; dangling links do not count). Where the folder cannot be listed,
// the unbroken run of pieces from `from` on.
std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from);

} // namespace engine
