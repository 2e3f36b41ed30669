#pragma once
// Where F1 finds the help documents: in the current folder first, as the window has always
// looked, then where the program is installed, so that F1 also works when the program was
// started from elsewhere.

#include <string>
#include <vector>

namespace window_rules {

// The folders after the current one, in order: the program's own, the share folder beside it
// (bin/../share/kerbolo), and the data folder the build installs to.
std::vector<std::string> InstalledDocumentFolders(const std::string& programFolder);

// `name` itself when the current folder has it (or when no folder has it: the shell then says
// nothing, as before); else the first installed copy, by its whole path.
std::string DocumentPath(const std::string& name, const std::string& programFolder);

} // namespace window_rules
