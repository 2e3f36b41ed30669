#pragma once
// The application title, from the program's own file name.

#include <string>

namespace window_rules {

// "Kerbolo" for C:\Program Files\Kerbolo\Kerbolo.exe or /usr/bin/kerbolo: the file name (after
// the last backslash or slash) up to its first full stop, the first letter kept as it is and
// the other letters in lower case.
std::string TitleFromExecutable(const std::string& executablePath);

} // namespace window_rules
