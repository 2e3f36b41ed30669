#include "engine/set_start.h"

#include "engine/piece_naming.h"
#include "engine/set_listing.h"
#include "platform/file_functions.h"

namespace engine {

std::string SetStart::next(const std::string& previous, std::int64_t index,
                           const PathRules& rules) const {
    if (form == SetForm::Volumes)
        return VolumePath(base, index + 1, width);
    return NextPiecePath(previous, index, rules);
}

std::string SetStart::pathAt(std::int64_t index) const {
    if (form == SetForm::Volumes)
        return VolumePath(base, index + 1, width);
    return PiecePath(base, index);
}

bool SetStart::anyFrom(std::int64_t index) const {
    if (form == SetForm::Volumes)
        return !VolumesFrom(base, width, index + 1).empty();
    return !PiecesFrom(base, index).empty();
}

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
