#pragma once
// The names of a set's recovery files (PAR2 2.0) beside its pieces: "NAME.3h.par2" holds the
// description of the pieces, "NAME.3h.vol000+005.par2" recovery slices 0 to 4, as PAR2 tools
// name them, so they find them.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

inline constexpr const char* RecoveryIndexPart = "par2";

// "vol<first>+<count>.par2", both at least three digits wide.
std::string RecoveryVolumePart(std::int64_t first, std::int64_t count);
// `part` is "par2" or a volume's part: the names a split of a set writes and removes.
bool IsRecoveryNamePart(const std::string& part);
// Where the recovery file `part` of `source`'s set lies.
std::string RecoveryPathOf(const std::string& source, const std::string& part);
// The parts of the recovery files of `source`'s set that its folder holds now.
std::vector<std::string> RecoveryFilesOf(const std::string& source);

} // namespace engine
