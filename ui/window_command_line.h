#pragma once
// The window program's command line, read from the bytes of argv: help and version answered
// without a window, an unknown option refused (status 2), one file to open.

#include <optional>
#include <string>
#include <vector>

namespace window_rules {

struct WindowCommandLine {
    std::optional<int> exitCode; // set: end with it, without a window, after printing
    std::string out;             // for standard output
    std::string err;             // for standard error
    std::string file;            // the file to open, empty for none; its bytes as given
};

// `arguments` as argv has them, the program's own path first.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

} // namespace window_rules
