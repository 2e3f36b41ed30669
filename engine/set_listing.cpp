#include "engine/set_listing.h"

#include "engine/piece_naming.h"
#include "platform/file_functions.h"

#include <algorithm>
#include <functional>

namespace engine {
namespace {

// What a name's digits spell as a number, or nothing.
using DigitsReader = std::function<std::optional<std::int64_t>(const std::string& digits)>;

// The number a piece name's digits spell, when they are the one way to write it.
std::optional<std::int64_t> pieceNumber(const std::string& digits) {
    if (digits.size() > 1 && digits[0] == '0')
        return std::nullopt;
    return DecimalNumber(digits);
}

// The number of the file `name` (listed in `folder`) is, where `prefix` is its set's name and
// the suffix before the digits.
std::optional<std::int64_t> numberAfter(const std::string& folder, const std::string& prefix,
                                        const std::string& name, const DigitsReader& read) {
    const auto digits = platform::AfterPrefix(name, prefix);
    if (!digits || !platform::SameEntry(folder, name, prefix + *digits))
        return std::nullopt;
    return read(*digits);
}

// Numbers, in order, of the files `prefix` + digits in `folder` numbered `from` or more; where
// the folder cannot be listed, the unbroken run from `from` on, by `pathOf`.
std::vector<std::int64_t> numbersFrom(const std::string& folder, const std::string& prefix,
                                      const DigitsReader& read, std::int64_t from,
                                      bool (*exists)(const std::string&),
                                      const std::function<std::string(std::int64_t)>& pathOf) {
    std::vector<std::int64_t> numbers;
    auto numberOf = [&](const std::string& name) {
        return numberAfter(folder, prefix, name, read);
    };
    const auto names = platform::ListFolder(folder, [&](const std::string& name) {
        const auto number = numberOf(name);
        return number && *number >= from;
    });
    if (!names) {
        for (std::int64_t i = from; exists(pathOf(i)); ++i)
            numbers.push_back(i);
        return numbers;
    }
    for (const std::string& name : *names)
        if (exists(folder + name))
            numbers.push_back(*numberOf(name));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

std::optional<std::int64_t> PieceNumberOf(const std::string& source, const std::string& name) {
    return numberAfter(platform::FolderOf(source), platform::NameOf(source) + PieceSuffix, name,
                       pieceNumber);
}

std::vector<std::int64_t> PiecesFrom(const std::string& source, std::int64_t from,
                                     Counted counted) {
    const auto exists = counted == Counted::ByJoin ? platform::FileExists : platform::EntryExists;
    return numbersFrom(platform::FolderOf(source), platform::NameOf(source) + PieceSuffix,
                       pieceNumber, from, exists,
                       [&source](std::int64_t i) { return PiecePath(source, i); });
}

std::optional<std::int64_t> VolumeNumberOf(const std::string& base, std::size_t width,
                                           const std::string& name) {
    return numberAfter(platform::FolderOf(base), platform::NameOf(base) + VolumeSeparator, name,
                       [width](const std::string& digits) { return VolumeNumber(digits, width); });
}

std::vector<std::int64_t> VolumesFrom(const std::string& base, std::size_t width,
                                      std::int64_t from) {
    return numbersFrom(
        platform::FolderOf(base), platform::NameOf(base) + VolumeSeparator,
        [width](const std::string& digits) { return VolumeNumber(digits, width); }, from,
        platform::FileExists, [&](std::int64_t i) { return VolumePath(base, i, width); });
}

std::vector<std::int64_t> SplitVolumesFrom(const std::string& base, const SplitSuffixes& form,
                                           std::int64_t from) {
    return numbersFrom(
        platform::FolderOf(base), platform::NameOf(base) + VolumeSeparator,
        [form](const std::string& suffix) { return SplitSuffixIndex(form, suffix); }, from,
        platform::FileExists, [&](std::int64_t i) { return SplitVolumePath(base, form, i); });
}

} // namespace engine
