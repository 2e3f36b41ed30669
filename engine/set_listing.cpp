#include "engine/set_listing.h"

#include "engine/piece_naming.h"
#include "platform/file_functions.h"

#include <algorithm>

namespace engine {
namespace {

// The number a piece name's digits spell, when they are the one way to write it.
std::optional<std::int64_t> pieceNumber(const std::string& digits) {
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    std::int64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The number of the piece `name` (listed in `folder`) is, where `prefix` is its set's name and
// the piece suffix.
std::optional<std::int64_t> numberAfter(const std::string& folder, const std::string& prefix,
                                        const std::string& name) {
    const auto digits = platform::AfterPrefix(name, prefix);
    if (!digits || !platform::SameEntry(folder, name, prefix + *digits))
        return std::nullopt;
    return pieceNumber(*digits);
}

} // namespace

std::optional<std::int64_t> PieceNumberOf(const std::string& source, const std::string& name) {
    return numberAfter(platform::FolderOf(source), platform::NameOf(source) + PieceSuffix, name);
}

std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from,
                                     Counted counted) {
    const auto exists = counted == Counted::ByJoin ? platform::FileExists : platform::EntryExists;
    std::vector<std::int64_t> numbers;
    const std::string folder = platform::FolderOf(source);
    const std::string prefix = platform::NameOf(source) + PieceSuffix;
    auto numberOf = [&](const std::string& name) { return numberAfter(folder, prefix, name); };
    const auto names = platform::ListFolder(folder, [&](const std::string& name) {
        const auto number = numberOf(name);
        return number && *number >= from;
    });
    if (!names) {
        for (std::int64_t i = from; exists(PiecePath(source, i)); ++i)
            numbers.push_back(i);
        return numbers;
    }
    for (const std::string& name : *names)
        if (exists(folder + name))
            numbers.push_back(*numberOf(name));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace engine
