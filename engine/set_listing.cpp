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

} // namespace

std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from) {
    std::vector<std::int64_t> numbers;
    const std::string folder = platform::FolderOf(source);
    const auto names = platform::ListFolder(folder);
    if (!names) {
        for (std::int64_t i = from; platform::FileExists(PiecePath(source, i)); ++i)
            numbers.push_back(i);
        return numbers;
    }
    const std::string prefix = platform::NameOf(source) + PieceSuffix;
    for (const std::string& name : *names) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto number = pieceNumber(name.substr(prefix.size()));
        if (number && *number >= from && platform::FileExists(folder + name))
            numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace engine
