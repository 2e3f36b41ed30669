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

// GNU split's own suffixes (split -b 1M p.tar p.tar.): p.tar.aa, .ab, ..., with -d p.tar.00, .01,
// ...; -a N makes them N wide from the first. Without -a they widen where they would run out:
// .yz is followed by .zaaa, .zyzz by .zzaaaa (with -d, .89 by .9000).
enum class SuffixAlphabet { Letters, Digits };
struct SplitSuffixes {
    SuffixAlphabet alphabet = SuffixAlphabet::Letters;
    std::size_t width = 2; // of the first suffix
    bool widens = false;   // named as split names them without -a
};
// The suffix of file `index` (counted from 0), or nothing past the last one the form has.
std::optional<std::string> SplitSuffixAt(const SplitSuffixes& form, std::int64_t index);
// The index of the file whose suffix `suffix` is in that form, or nothing.
std::optional<std::int64_t> SplitSuffixIndex(const SplitSuffixes& form, const std::string& suffix);
// File `index` of `base`'s volumes in that form (base, a dot, the suffix); empty past the last.
std::string SplitVolumePath(const std::string& base, const SplitSuffixes& form, std::int64_t index);

} // namespace engine
