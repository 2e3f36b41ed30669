#include "engine/set_start.h"

#include "engine/piece_naming.h"
#include "engine/set_listing.h"
#include "platform/file_functions.h"

#include <utility>
#include <vector>

namespace engine {

std::string SetStart::next(const std::string& previous, std::int64_t index,
                           const PathRules& rules) const {
    if (form == SetForm::Volumes)
        return pathAt(index);
    return NextPiecePath(previous, index, rules);
}

std::string SetStart::pathAt(std::int64_t index) const {
    if (form == SetForm::Volumes)
        return suffixes ? SplitVolumePath(base, *suffixes, index)
                        : VolumePath(base, index + 1, width);
    return PiecePath(base, index);
}

bool SetStart::anyFrom(std::int64_t index) const {
    if (form == SetForm::Volumes)
        return suffixes ? !SplitVolumesFrom(base, *suffixes, index).empty()
                        : !VolumesFrom(base, width, index + 1).empty();
    return !PiecesFrom(base, index).empty();
}

namespace {

// The forms of GNU split's suffixes that `suffix` is a name of, with its index in each, the
// likelier first.
std::vector<std::pair<SplitSuffixes, std::int64_t>> splitFormsOf(const std::string& base,
                                                                 const std::string& suffix) {
    std::vector<std::pair<SplitSuffixes, std::int64_t>> forms;
    if (suffix.size() < 2)
        return forms;
    SplitSuffixes form;
    if (suffix.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
        form.alphabet = SuffixAlphabet::Letters;
    else if (suffix.find_first_not_of("0123456789") == std::string::npos)
        form.alphabet = SuffixAlphabet::Digits;
    else
        return forms;
    // Two symbols are split's default, which widens; with -a 2 it does not, and the two differ only
    // where the default widens: after .yz the next volume is .za with -a 2, .zaaa without.
    SplitSuffixes widening = form;
    widening.widens = true;
    SplitSuffixes fixed = form;
    fixed.width = suffix.size();
    if (const auto index = SplitSuffixIndex(widening, suffix)) {
        const bool digits = form.alphabet == SuffixAlphabet::Digits;
        const std::string fixedNext = digits ? "90" : "za"; // -a 2's name after .89 or .yz
        if (suffix.size() > 2 || !platform::FileExists(base + VolumeSeparator + fixedNext))
            forms.emplace_back(widening, *index);
    }
    if (const auto index = SplitSuffixIndex(fixed, suffix))
        forms.emplace_back(fixed, *index);
    return forms;
}

// Whether the volume `index` of a form continues a chain that is there: the first of a set of
// more than one, or a later one beside its first or a neighbour. A name of that shape that
// stands alone (notes.ab, movie.avi) is no volume.
bool continuesChain(const std::string& base, const SplitSuffixes& form, std::int64_t index) {
    const auto exists = [&](std::int64_t i) {
        const std::string path = SplitVolumePath(base, form, i);
        return !path.empty() && platform::FileExists(path);
    };
    // Three digits or more from 1 are the numbered volumes (NAME.001); split's start from .000.
    if (form.alphabet == SuffixAlphabet::Digits && !form.widens && form.width >= VolumeWidthAtLeast)
        return exists(0) && (index > 0 || !SplitVolumesFrom(base, form, 1).empty());
    if (index == 0)
        return !SplitVolumesFrom(base, form, 1).empty();
    return exists(0) || exists(index - 1) || exists(index + 1);
}

} // namespace

SetStart SetStartOf(const std::string& start, const PathRules& rules) {
    SetStart set;
    set.first = start;
    set.base = SourcePathOf(start, rules);
    if (const auto number = PieceNumberOf(set.base, platform::NameOf(start))) {
        set.form = SetForm::Pieces;
        if (*number != 0)
            set.first = PiecePath(set.base, 0);
        return set;
    }
    const std::string extension = ExtractFileExt(start, rules);
    const std::string digits = extension.empty() ? std::string() : extension.substr(1);
    for (const auto& [form, index] : splitFormsOf(set.base, digits)) {
        if (!continuesChain(set.base, form, index))
            continue;
        set.form = SetForm::Volumes;
        set.suffixes = form;
        if (index != 0)
            set.first = SplitVolumePath(set.base, form, 0);
        return set;
    }
    // ".1000" may follow ".999" or be the first thousand of ".0001": the width whose first
    // volume is there, the widest first.
    for (std::size_t width = digits.size(); width >= VolumeWidthAtLeast; --width) {
        const auto number = VolumeNumber(digits, width);
        if (!number)
            break;
        const std::string first = *number == 1 ? start : VolumePath(set.base, 1, width);
        const bool found = platform::FileExists(first);
        if (set.form != SetForm::Volumes || found) {
            set.form = SetForm::Volumes;
            set.first = first;
            set.width = width;
        }
        if (found)
            break;
    }
    return set;
}

} // namespace engine
