#pragma once
// How the pieces of a set find each other: by name alone.

#include "engine/path_rules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Other tools' numbered volumes (7-Zip, file managers, split --numeric-suffixes=1 -a 3): NAME.001,
// NAME.002, ..., the number written with at least `width` digits (three or more), from 1.
inline constexpr const char* VolumeSeparator = ".";
inline constexpr std::size_t VolumeWidthAtLeast = 3;
std::string VolumePath(const std::string& base, std::int64_t number, std::size_t width);
// The number `digits` spell when they are the way VolumePath writes a number of `width` digits:
// zero-padded to the width, wider only without a leading zero (.999 is followed by .1000).
// The number that `digits` spell, all of them decimal digits and at most 18; nothing else.
std::optional<std::int64_t> DecimalNumber(const std::string& digits);
std::optional<std::int64_t> VolumeNumber(const std::string& digits, std::size_t width);

} // namespace engine
