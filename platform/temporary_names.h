#pragma once
// How the join's named temporaries are named, on every system: ".kerbolo-<hash>-<8 hex digits>",
// the hash telling the output they serve. Inside platform/ only.

#include <optional>
#include <string>
#include <vector>

namespace platform::temporary_names {

// The mark of the output whose path, spelt one way for all its spellings, is `key`.
std::string MarkOf(const std::string& key);
// A new temporary's name: `mark` and random hex digits.
std::string FreshName(const std::string& mark);
// `name` is a temporary's name of that mark.
bool IsTemporaryName(const std::string& name, const std::string& mark);
// The temporaries of that mark in `folder` (ending in its delimiter); nothing when it cannot be
// listed.
std::optional<std::vector<std::string>> ListTemporaries(const std::string& folder,
                                                        const std::string& mark);

} // namespace platform::temporary_names
