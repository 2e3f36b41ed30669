#pragma once
// Names that arrive from the desktop: files dropped on the window and the window program's
// command line. Both keep a name's bytes as they came, whatever the locale makes of them.

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace desktop_arrivals {

// A name ending in ".3h" and a number belongs to a piece set, and so does another tool's
// numbered volume (NAME.001, NAME.002, ...).
bool IsPieceName(const std::string& path);
// What the join page takes for `path`: its set's first piece (or first volume), which a join of
// any of the set's files starts from, when that is there; else `path` itself.
std::string JoinStartOf(const std::string& path);

// The first local file a drag carries, by its bytes; folders and other addresses do not count.
std::optional<std::string> ArrivedFile(const QMimeData* data);
// Whether the drag carries addresses at all (else it is text for a field).
bool CarriesAddresses(const QMimeData* data);

// `path` made absolute against the current folder, which moves with the file-open dialog.
std::string Absolute(const std::string& path);

// The window program's command line, as the bytes of argv.
struct CommandLine {
    std::optional<int> exitCode; // set: end with it, without a window, after printing
    std::string out;             // for standard output
    std::string err;             // for standard error
    std::string file;            // the file to open, empty for none
};
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace desktop_arrivals
