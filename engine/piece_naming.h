#pragma once
// How the pieces of a set find each other: by name alone.

#include "engine/path_rules.h"

#include <cstdint>
#include <string>

namespace engine {

inline constexpr const char* PieceSuffix = ".3h";

// Piece `number` of `source`: the source path followed by ".3h" and the number.
std::string PiecePath(const std::string& source, std::int64_t number);
// The piece that follows `current` as piece `number`: its extension changed to ".3h<number>".
std::string NextPiecePath(const std::string& current, std::int64_t number,
                          const PathRules& rules = PathRules::native());
// The source a first piece was cut from: its path without the extension.
std::string SourcePathOf(const std::string& firstPiece,
                         const PathRules& rules = PathRules::native());

} // namespace engine
