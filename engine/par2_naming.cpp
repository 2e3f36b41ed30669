/*
 * Makes and recognises the parts that follow the source name, PieceSuffix and a dot in the names
 * of a set's PAR2 files. RecoveryFilesOf lists the source's folder, keeps each name whose
 * remainder IsRecoveryNamePart accepts, and returns those remainders sorted.
 */
#include "engine/par2_naming.h"

#include "engine/piece_naming.h"
#include "platform/file_functions.h"
#include "platform/path_parts.h"

#include <algorithm>

namespace engine {
namespace {

bool digitsOnly(const std::string& text) {
    // Up to nine digits, so any accepted number is below one billion.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

std::string padded(std::int64_t number) {
    std::string digits = std::to_string(number);
    // Pads to three digits without cutting: 5 gives "005", while 1234 stays "1234".
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

} // namespace

std::string RecoveryVolumePart(std::int64_t first, std::int64_t count) {
    return "vol" + padded(first) + "+" + padded(count) + ".par2";
}

bool IsRecoveryNamePart(const std::string& part) {
    if (part == RecoveryIndexPart)
        return true;
    constexpr std::string_view Head = "vol", Tail = ".par2";
    // Something must lie between the two ends, so "vol.par2" fails.
    if (part.size() <= Head.size() + Tail.size() || !part.starts_with(Head) ||
        !part.ends_with(Tail))
        return false;
    const std::string numbers = part.substr(Head.size(), part.size() - Head.size() - Tail.size());
    // The first plus splits the numbers; a second plus lands in the count and fails its digit
    // test.
    const auto plus = numbers.find('+');
    return plus != std::string::npos && digitsOnly(numbers.substr(0, plus)) &&
           digitsOnly(numbers.substr(plus + 1));
}

std::string RecoveryPathOf(const std::string& source, const std::string& part) {
    return source + PieceSuffix + "." + part;
}

std::vector<std::string> RecoveryFilesOf(const std::string& source) {
    const std::string head = platform::NameOf(source) + PieceSuffix + ".";
    std::vector<std::string> parts;
    const auto names =
        platform::ListFolder(platform::FolderOf(source), [&](const std::string& name) {
            return name.size() > head.size() && name.starts_with(head) &&
                   IsRecoveryNamePart(name.substr(head.size()));
        });
    if (names)
        for (const std::string& name : *names)
            parts.push_back(name.substr(head.size()));
    std::sort(parts.begin(), parts.end());
    return parts;
}

} // namespace engine
