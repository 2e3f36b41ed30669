#pragma once
// The command line of kerbolo-cli: the command word and its texts, options anywhere before `--`.

#include "texts/texts.h"

#include <cstdint>
#include <optional>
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
    std::string second; // SIZE_KB or OUTPUT, exactly as given (verify has none, nor a split
                        // with `bytes` or `pieces`)
    // split -b: the piece size in bytes, as GNU split reads it (beyond INT64_MAX: INT64_MAX).
    std::optional<std::int64_t> bytes;
    // split -n: the count of pieces of one size (beyond INT64_MAX: INT64_MAX).
    std::optional<std::int64_t> pieces;
    std::optional<std::string> into; // split --into: the folder the set is written in
};

struct ParseResult {
    bool ok = false;
    CommandLine commandLine;
    std::string error; // why the words are off, when not ok
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// A size in GNU split's grammar of -b (1400K, 25MB, 4GiB, 512, b): nothing when the text is not
// one; a size beyond INT64_MAX is INT64_MAX.
std::optional<std::int64_t> ParseByteSize(const std::string& text);

extern const char* const UsageText;

// What wrong usage prints on standard error: the problem on one line, then where to read more.
std::string UsageErrorText(const std::string& problem);

} // namespace cli
