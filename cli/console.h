#pragma once
// What kerbolo-cli needs of its standard streams and its console, each system in its own way.

#include "platform/file_functions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Before anything else: a closed standard stream must not hand its place to a file the action
// opens, and a write past a file-size limit must fail (and be cleaned up after) rather than end
// the program with a short piece on disk.
void PrepareStandardStreams();
// Standard error is a terminal a progress meter can be drawn on.
bool ErrorIsTerminal();
// The file standard output writes to, to compare with a join's output.
platform::FileHandle StandardOutputHandle();
// Writes `text` (in the locale's character set) to `stream` and flushes it; false when any of it
// could not be written. A console is written in its own code page.
bool WriteText(std::FILE* stream, const std::string& text);

// The arguments after the program's name, as bytes of the names' character set. Where the
// system hands them over in another form (UTF-16 on Windows), one that character set cannot hold
// exactly is put in `notHeld`, shown with question marks, and never used: a near spelling could
// name another file.
std::vector<std::string> CommandLineArguments(int argc, char** argv, std::string& notHeld);
// A path as the file functions take it: on Windows a slash becomes the backslash.
std::string NativePath(std::string path);
// The name of the character set of names, for messages.
std::string NamesCodeSet();

} // namespace cli
