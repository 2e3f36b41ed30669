#pragma once
// Numbers, sizes and times as the interface writes them in both languages (not as the user's
// locale would): the window's progress and kerbolo-cli's give the same figures.

#include "texts/texts.h"

#include <cstdint>
#include <string>

namespace texts {

// 12,345: grouped by thousands with a comma, in both languages.
std::string GroupedNumber(std::int64_t number);
// "999 bytes", "1.5 kB", "117.7 MB": below 1,024 bytes a count, from there on units of 1,024
// with one decimal.
std::string DataSize(const TextColumn& column, std::int64_t bytes);
// m:ss, or h:mm:ss from an hour on.
std::string Duration(std::int64_t seconds);

} // namespace texts
