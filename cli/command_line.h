#pragma once
// The command line of kerbolo-cli: the command word and its texts, options anywhere before `--`.

#include "texts/texts.h"

#include <string>
#include <vector>

namespace cli {

enum class Command { Split, Join, Verify, Repair, Help, Version };

struct CommandLine {
    Command command = Command::Help;
    texts::Language language = texts::Language::English;
    bool quiet = false;
    bool force = false;    // join: the chain as it stands, gaps and odd lengths included
    bool noRecord = false; // split: no record of the set beside the pieces
    // split: recovery files for this many lost pieces, or this share of the pieces (percent)
    std::int64_t recoveryPieces = 0;
    double recoveryPercent = 0;
    std::string first;  // SOURCE or FIRST_PIECE, exactly as given
    std::string second; // SIZE_KB or OUTPUT, exactly as given (verify has none)
};

struct ParseResult {
    bool ok = false;
    CommandLine commandLine;
    std::string error; // why the words are off, when not ok
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const UsageText;

// What wrong usage prints on standard error: the problem on one line, then where to read more.
std::string UsageErrorText(const std::string& problem);

} // namespace cli
