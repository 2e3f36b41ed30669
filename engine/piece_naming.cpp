#include "engine/piece_naming.h"

namespace engine {

std::string PiecePath(const std::string& source, std::int64_t number) {
    return source + PieceSuffix + std::to_string(number);
}

std::string NextPiecePath(const std::string& current, std::int64_t number, const PathRules& rules) {
    return ChangeFileExt(current, PieceSuffix + std::to_string(number), rules);
}

std::string SourcePathOf(const std::string& firstPiece, const PathRules& rules) {
    return ChangeFileExt(firstPiece, "", rules);
}

} // namespace engine
