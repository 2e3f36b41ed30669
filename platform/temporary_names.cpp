/*
 * Names temporaries with a mark derived from a key followed by eight random hex digits; MarkOf and
 * FreshName build names, while IsTemporaryName and ListTemporaries recognise them again by the
 * same mark.
 */
#include "platform/temporary_names.h"

#include "platform/file_functions.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace platform::temporary_names {
namespace {

constexpr std::size_t RandomDigits = 8; // after the mark: names stay short and of one length

} // namespace

std::string MarkOf(const std::string& key) {
    // FNV-1a: the same key, the same mark, in every run.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Each byte is XORed in, then multiplied, wrapping modulo 2^64.
    for (const unsigned char c : key)
        hash = (hash ^ c) * 0x100000001b3ULL;
    char mark[32];
    std::snprintf(mark, sizeof mark, ".kerbolo-%016llx-", static_cast<unsigned long long>(hash));
    return mark;
}

std::string FreshName(const std::string& mark) {
    // One generator per thread, seeded once, so no lock is needed.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char digits[RandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%08llx",
                  static_cast<unsigned long long>(random() & 0xffffffffULL));
    return mark + digits;
}

bool IsTemporaryName(const std::string& name, const std::string& mark) {
    // Uppercase hex or any other length does not match.
    return name.size() == mark.size() + RandomDigits && name.compare(0, mark.size(), mark) == 0 &&
           name.find_first_not_of("0123456789abcdef", mark.size()) == std::string::npos;
}

std::optional<std::vector<std::string>> ListTemporaries(const std::string& folder,
                                                        const std::string& mark) {
    return ListFolder(folder,
                      [&mark](const std::string& name) { return IsTemporaryName(name, mark); });
}

} // namespace platform::temporary_names
