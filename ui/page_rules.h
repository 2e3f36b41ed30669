#pragma once
// What a page does around its action, in roles rather than widgets: which field takes the
// keyboard after an outcome, which fields are emptied, and the pickers' and arrivals' path
// arithmetic, under the path rules of the system the window runs on.

#include "engine/outcomes.h"
#include "engine/path_rules.h"

#include <optional>
#include <string>

namespace window_rules {

enum class Page { Split, Join };
enum class Field {
    SplitSource, // the file to split
    SplitSize,   // the piece size in kilobytes
    FirstPiece,  // the file to join
    Output,      // where the joined file goes
};

// The field that takes the keyboard after a split's outcome: the empty one that was refused.
std::optional<Field> FocusAfterSplit(engine::SplitOutcome outcome);
// Whether the join page's two fields are emptied after a join's outcome: only after success.
bool EmptiesFieldsAfterJoin(engine::JoinOutcome outcome);

// A file of a set: a piece (".3h" and a number, read as the join reads it, in the letter case the
// file system ignores) or another tool's numbered volume (NAME.001, ...). Such a file opens
// the join page when it arrives from the desktop.
bool IsSetFileName(const std::string& path);
// What the join page takes for `path`: its set's first piece (or first volume), which a join of
// any of the set's files starts from, when that is there; else `path` itself, so that the join
// says what is missing.
std::string JoinStartFor(const std::string& path);

// Where a file that arrived from the desktop (dropped, or named on the window program's command
// line) goes, whichever page is open: nowhere (no name, a folder), else the join page for a file
// of a set (its first piece there, and the output proposed), else the split page: a plain file
// joined would only be copied.
struct Arrival {
    std::optional<Page> page;
    std::string file;   // for the page's first field
    std::string output; // the join page's proposal
};
Arrival ArrivalOf(const std::string& path);
// `path` made absolute against the current folder (which moves with the file-open dialog).
std::string AbsoluteFromHere(const std::string& path);

// The output the join page proposes for a first piece: its path without the extension (for any
// piece of a set, or a numbered volume, the set's name).
std::string ProposedOutput(const std::string& firstPiece,
                           const engine::PathRules& rules = engine::PathRules::native());
// The output in a folder the folder chooser gave: that folder, the system's separator, the
// first piece's file name, and the extension of that whole path removed.
std::string OutputInFolder(const std::string& folder, const std::string& firstPiece,
                           const engine::PathRules& rules = engine::PathRules::native());
// The folder of a path: everything up to its last separator.
std::string FolderOfPath(const std::string& path,
                         const engine::PathRules& rules = engine::PathRules::native());
// The folder of a path as a folder is named: without its last separator, but a root ("/",
// "C:\\") keeps it.
std::string ContainingFolder(const std::string& path);
// Where a file dialog opens for the name in its field: that file's own folder, made absolute,
// when a file is there; empty (where the dialog was last) otherwise.
std::string FolderToOpenAt(const std::string& path);
// Where the folder chooser opens for the output's name: its folder, made absolute (the current
// one for a bare name); empty for no name.
std::string OutputFolderToOpenAt(const std::string& output);

// Whether the join page asks before a join from `firstPiece` writes over `output`: only where
// the join would go on to write it, that is where something other than a folder is there (a
// file, a device, a pipe) that is no file of the set (engine::OutputIsFileOfSet: the join's own
// check), which the join refuses on its own, and where the first piece is there.
bool AsksBeforeReplacing(const std::string& firstPiece, const std::string& output);

} // namespace window_rules
