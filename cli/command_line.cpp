/*
 * Turns kerbolo-cli's arguments into a CommandLine in one pass: options are taken wherever they
 * stand until "--", and the other words are collected. The first collected word is then checked as
 * the command, and the rest are counted against it. Help returns at once; a version request is
 * only remembered, and is accepted only when nothing else came with it. readCount reads the sizes
 * for -b and the counts for -n, and ParseByteSize exposes it for sizes. setRecovery and
 * setLanguage fill their fields. Each refusal is a ParseResult with false and a message, which
 * UsageErrorText wraps for the user.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace cli {

// The option names and argument counts listed here are the ones ParseCommandLine accepts, so a
// change to either one needs the other.
const char* const UsageText =
    "Usage: kerbolo-cli [OPTIONS] split SOURCE SIZE_KB\n"
    "       kerbolo-cli [OPTIONS] split (-b SIZE | -n N) SOURCE\n"
    "       kerbolo-cli [OPTIONS] join PIECE OUTPUT\n"
    "       kerbolo-cli [OPTIONS] verify PIECE\n"
    "       kerbolo-cli [OPTIONS] repair PIECE\n"
    "\n"
    "split  cuts SOURCE into pieces of SIZE_KB kilobytes beside it, named\n"
    "       SOURCE.3h0, SOURCE.3h1, ... (the last piece holds the rest), with the\n"
    "       set's record SOURCE.3h.xxh128 (the pieces' and the file's XXH128 hashes,\n"
    "       as xxhsum -H2 writes them). With -b, pieces of SIZE instead; with -n,\n"
    "       N pieces of one size; with --into, in FOLDER instead of beside it.\n"
    "join   joins the set PIECE belongs to into OUTPUT: from its first piece\n"
    "       NAME.3h0 whichever piece is named, the pieces numbered after it until a\n"
    "       number has no file. Numbered volumes of other tools (NAME.001, NAME.002,\n"
    "       ..., three digits or more) are joined from NAME.001 the same way, and\n"
    "       GNU split's own (NAME.aa, NAME.00, NAME.aaa, NAME.000, ...) from the\n"
    "       first; their success says only the sizes could be checked. A set\n"
    "       whose record is beside its first piece must match it: a missing, extra\n"
    "       or changed piece is refused. A set without a record with a missing\n"
    "       piece before others, or a piece of the wrong length, is refused. Any\n"
    "       other file is joined with NAME.3h1, NAME.3h2, ... after it. Where PAR2\n"
    "       recovery files beside a broken set can rebuild it, the lost and damaged\n"
    "       pieces are rebuilt into OUTPUT instead, checked against the record, and\n"
    "       the set is left as it is.\n"
    "verify checks the set PIECE belongs to as join would, writing nothing:\n"
    "       against its record, or by its pieces' sizes without one; where pieces\n"
    "       are missing or damaged, it says whether the recovery files can rebuild\n"
    "       them.\n"
    "repair rebuilds the missing and damaged pieces of the set PIECE belongs to\n"
    "       from the PAR2 2.0 files beside it (Kerbolo's own, or another tool's\n"
    "       whose names begin with the set's name), each as a new file that takes\n"
    "       the piece's name, then verifies the set.\n"
    "\n"
    "The texts after the command are taken exactly as given; options may stand\n"
    "among them, and a text that begins with '-' comes after '--'. SIZE_KB uses\n"
    "the decimal separator of your locale.\n"
    "\n"
    "Options:\n"
    "  --lang en|cn  language of the messages (default en)\n"
    "  -q, --quiet   no progress display on a terminal\n"
    "  --force       join: join the chain as it stands, although pieces are\n"
    "                missing, changed or of the wrong length (to recover what is\n"
    "                there); every piece that failed is named and the status is 1\n"
    "  --no-record   split: write no record (an older one is still removed)\n"
    "  --recovery N|P%\n"
    "                split: also write PAR2 recovery files SOURCE.3h.par2 and\n"
    "                SOURCE.3h.vol000+M.par2, from which any N pieces (or P\n"
    "                percent of them, rounded up) that are lost or damaged can\n"
    "                be rebuilt by any PAR2 tool (par2 repair SOURCE.3h.par2);\n"
    "                default 0: none\n"
    "  -b, --bytes SIZE\n"
    "                split: pieces of SIZE bytes instead of SIZE_KB, as GNU split -b\n"
    "                reads it: a whole number with an optional unit, K, M, G (1024,\n"
    "                1024^2, 1024^3; KiB, MiB, GiB the same), KB, MB, GB (1000,\n"
    "                1000^2, 1000^3), T, P, E likewise, b (512): 1400K, 25MB, 4GiB\n"
    "  --into FOLDER split: write the pieces, the record and the staging folder in\n"
    "                FOLDER (under SOURCE's name) instead of beside SOURCE\n"
    "  -n, --pieces N\n"
    "                split: N pieces of one size, the last holding the rest (every\n"
    "                piece but the last is the size rounded up, so the last may be\n"
    "                shorter than GNU split -n makes it)\n"
    "  -h, --help    show this help and exit\n"
    "  -V, --version show the version and exit\n"
    "  --            ends the options, before or after the command word\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed, 2 wrong usage; interrupted by\n"
    "a signal (INT, TERM, HUP), 128 + its number after cleaning up.\n";

// With "a command is missing" this gives two lines: the problem after the program's name, then the
// pointer to --help.
std::string UsageErrorText(const std::string& problem) {
    return "kerbolo-cli: " + problem + "\nTry 'kerbolo-cli --help' for more information.\n";
}

namespace {

// "N" pieces or "P%" of them: whole pieces up to 65535, a share above 0 up to 100.
bool setRecovery(const std::string& text, CommandLine& line) {
    // "5%" is a percentage of pieces with number "5", and "2.5%" is accepted. A dot is allowed
    // only with '%', so "2.5" alone is refused.
    const bool percent = !text.empty() && text.back() == '%';
    const std::string number = percent ? text.substr(0, text.size() - 1) : text;
    const std::string allowed = percent ? "0123456789." : "0123456789";
    // Nine characters at most, no leading dot and at most one dot. ".5%" and "1.2.3%" are refused,
    // while "5.%" passes and reads as 5.
    if (number.empty() || number.size() > 9 || number.find_first_not_of(allowed) != number.npos ||
        number.front() == '.' || number.find('.') != number.rfind('.'))
        return false;
    // Read by hand: the locale's decimal separator plays no part here.
    double value = 0, scale = 1;
    bool fraction = false;
    // Digits before the dot build the whole part and each later digit adds a tenth of the last
    // scale. "12.5" gives 12, then 5 × 0.1, so 12.5.
    for (const char c : number) {
        if (c == '.')
            fraction = true;
        else if (fraction)
            value += (c - '0') * (scale /= 10);
        else
            value = value * 10 + (c - '0');
    }
    // A percentage must be above 0 and at most 100; a piece count may be 0 to 65535. One of the
    // two fields is always left 0, so a later --recovery replaces an earlier one.
    if (percent ? !(value > 0 && value <= 100) : value > 65535)
        return false;
    line.recoveryPercent = percent ? value : 0;
    line.recoveryPieces = percent ? 0 : static_cast<std::int64_t>(value);
    return true;
}

// Only the exact codes "en" and "cn" are taken; anything else, the empty text included, is
// refused.
bool setLanguage(const std::string& code, CommandLine& line) {
    if (code == "en")
        line.language = texts::Language::English;
    else if (code == "cn")
        line.language = texts::Language::Chinese;
    else
        return false;
    return true;
}

// The failed result carries an empty CommandLine, so nothing parsed before the refusal survives.
ParseResult failure(std::string why) {
    return {false, {}, std::move(why)};
}

// Only the command is set, so options read before -h are dropped.
ParseResult only(Command command) {
    ParseResult result{true, {}, {}};
    result.commandLine.command = command;
    return result;
}

constexpr std::uint64_t Largest = INT64_MAX;

// value * factor, kept at Largest from there on.
std::uint64_t scaled(std::uint64_t value, std::uint64_t factor) {
    // Saturates instead of wrapping, e.g. value = Largest / 10 + 1 times 10 gives Largest. The
    // callers pass factors of 10, 512, 1000 or 1024, never 0.
    return value > Largest / factor ? Largest : value * factor;
}

// A whole number as GNU split reads one (strtoumax's base 10: spaces and a "+" may lead, a "-"
// may not), followed, where `units` holds, by one unit of -b's: b (512); K, M, G, T, P, E, Z, Y
// (1024^n, and k, m as K, M) with an optional B (1000^n) or iB (1024^n). A lone unit stands for
// one of it, as it does there.
std::optional<std::int64_t> readCount(const std::string& text, bool units) {
    // at() returns '\0' past the end, so the look-ahead below needs no bounds checks. isSpace
    // excludes '\0' because strchr would find the terminator.
    const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto isSpace = [](char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c); };
    std::size_t i = 0;
    while (isSpace(at(i)))
        ++i;
    if (at(i) == '-')
        return std::nullopt;
    if (at(i) == '+')
        ++i;
    std::uint64_t value = 0;
    const std::size_t digits = i;
    for (; at(i) >= '0' && at(i) <= '9'; ++i)
        value = std::min(scaled(value, 10) + static_cast<std::uint64_t>(at(i) - '0'), Largest);
    static constexpr char Units[] = "bKkMmGTPEZY";
    if (i == digits) {
        // No number: a unit right at the start is one of it; anything else is no count.
        if (!units || at(0) == '\0' || !std::strchr(Units, at(0)))
            return std::nullopt;
        value = 1;
        i = 0;
    }
    // A bare number is bytes for -b and pieces for -n; with `units` false this is the only way to
    // succeed.
    if (i == text.size())
        return static_cast<std::int64_t>(value);
    const char unit = at(i);
    if (!units || !std::strchr(Units, unit))
        return std::nullopt;
    std::uint64_t base = 1024;
    std::size_t length = 1;
    // A 'b' takes no suffix, so "bB" fails the length check below.
    if (unit != 'b') {
        // "KiB" keeps base 1024 and "KB" or "KD" switch to 1000. Lowercase "kB" maps to K below,
        // giving 1000.
        if (at(i + 1) == 'i' && at(i + 2) == 'B')
            length = 3;
        else if (at(i + 1) == 'B' || at(i + 1) == 'D') // D: GNU's older spelling of B
            base = 1000, length = 2;
    }
    if (i + length != text.size())
        return std::nullopt;
    if (unit == 'b')
        return static_cast<std::int64_t>(scaled(value, 512));
    // The power is the unit's place in KMGTPEZY plus one, with k and m read as K and M. "25MB"
    // gives 25 × 1000 × 1000 = 25000000, and "4GiB" gives 4 × 1024³. Z and Y saturate at Largest.
    const int power = static_cast<int>(std::strchr("KMGTPEZY", unit == 'k'   ? 'K'
                                                               : unit == 'm' ? 'M'
                                                                             : unit) -
                                       "KMGTPEZY") +
                      1;
    for (int p = 0; p < power; ++p)
        value = scaled(value, base);
    return static_cast<std::int64_t>(value);
}

// The text that follows an option that takes one: "-b SIZE", "-bSIZE", "--bytes SIZE" or
// "--bytes=SIZE". Nothing when `word` is not that option; `missing` when its text is.
std::optional<std::string> optionText(const std::vector<std::string>& arguments, std::size_t& i,
                                      const std::string& shortName, const std::string& longName,
                                      bool& missing) {
    const std::string& word = arguments[i];
    if (word == shortName || word == longName) {
        // When the option name is the last argument, `missing` is set and an empty text is
        // returned, so the caller knows the option matched. Otherwise `i` is advanced past the
        // value, which is taken even if it begins with '-'.
        missing = i + 1 == arguments.size();
        return missing ? std::string() : arguments[++i];
    }
    if (word.rfind(longName + "=", 0) == 0)
        return word.substr(longName.size() + 1);
    // The attached form: "-b1400K" gives "1400K".
    if (word.size() > shortName.size() && word.rfind(shortName, 0) == 0 && word[1] != '-')
        return word.substr(shortName.size());
    return std::nullopt;
}

} // namespace

// Reads with units allowed, just as -b does.
std::optional<std::int64_t> ParseByteSize(const std::string& text) {
    return readCount(text, true);
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Options are taken wherever they stand, before the command word or among its texts, as GNU
    // tools take them, until `--`; every word after it is a text.
    std::vector<std::string> words;
    bool optionsEnded = false;
    std::optional<std::size_t> versionAt;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A lone "-" is a text, like any word not starting with '-' and every word after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            words.push_back(word);
            continue;
        }
        // Help returns before later words are checked, but an unknown option before it has already
        // failed.
        if (word == "--help" || word == "-h")
            return only(Command::Help);
        if (word == "--version" || word == "-V") {
            // Only the position is kept, so the checks after the loop can refuse -V that came with
            // other words.
            versionAt = i;
        } else if (word == "--quiet" || word == "-q") {
            line.quiet = true;
        } else if (word == "--force") {
            line.force = true;
        } else if (word == "--no-record") {
            line.noRecord = true;
        } else if (word == "--recovery") {
            // The value is the next argument whatever it looks like; running out of arguments is a
            // usage failure.
            if (++i == arguments.size() || !setRecovery(arguments[i], line))
                return failure("--recovery takes a number of pieces or a percentage (5%)");
        } else if (word.rfind("--recovery=", 0) == 0) {
            // 11 is the length of "--recovery=", so the rest is the value.
            if (!setRecovery(word.substr(11), line))
                return failure("--recovery takes a number of pieces or a percentage (5%)");
        } else if (word == "--lang") {
            if (++i == arguments.size() || !setLanguage(arguments[i], line))
                return failure("--lang takes en or cn");
        } else if (word.rfind("--lang=", 0) == 0) {
            // 7 is the length of "--lang=".
            if (!setLanguage(word.substr(7), line))
                return failure("--lang takes en or cn");
        } else if (word == "--") {
            // A second "--" after this is a text.
            optionsEnded = true;
        } else if (bool missing = false;
                   const auto size = optionText(arguments, i, "-b", "--bytes", missing)) {
            if (missing)
                return failure("--bytes takes a size");
            // A repeated -b replaces the earlier size.
            line.bytes = ParseByteSize(*size);
            if (!line.bytes)
                return failure("invalid size for --bytes: '" + *size + "'");
        } else if (bool missing = false;
                   const auto count = optionText(arguments, i, "-n", "--pieces", missing)) {
            if (missing)
                return failure("--pieces takes a count of pieces");
            // No units here: "-n 3" is taken, "-n 3K" is refused, and 0 is refused by the check
            // below.
            line.pieces = readCount(*count, false);
            if (!line.pieces || *line.pieces < 1)
                return failure("invalid count of pieces for --pieces: '" + *count + "'");
        } else if (word == "--into" || word.rfind("--into=", 0) == 0) {
            // "--into" needs a following argument; "--into=" with nothing after it is caught by
            // the empty check below.
            if (word == "--into" && ++i == arguments.size())
                return failure("--into takes a folder");
            line.into = word == "--into" ? arguments[i] : word.substr(7);
            if (line.into->empty())
                return failure("--into takes a folder");
        } else {
            return failure("unknown option " + word);
        }
    }
    // -V must be the last argument and no text may exist. "-q -V" gives Version, while "-V -q" or
    // "-V split" are refused.
    if (versionAt) {
        // A version request with more words is most likely a mistyped command.
        if (*versionAt + 1 != arguments.size() || !words.empty())
            return failure(arguments[*versionAt] + " takes no arguments");
        return only(Command::Version);
    }
    if (words.empty())
        return failure("a command is missing");
    const std::string& command = words.front();
    if (command == "split")
        line.command = Command::Split;
    else if (command == "join")
        line.command = Command::Join;
    else if (command == "verify")
        line.command = Command::Verify;
    else if (command == "repair")
        line.command = Command::Repair;
    else
        return failure("unknown command " + command);
    // One of -b and -n makes split take only SOURCE, because the size no longer comes from
    // SIZE_KB.
    const bool sized = line.bytes || line.pieces;
    if (line.bytes && line.pieces)
        return failure("--bytes and --pieces cannot be used together");
    if (sized && line.command != Command::Split)
        return failure(std::string(line.bytes ? "--bytes" : "--pieces") + " is for split only");
    if (line.into && line.command != Command::Split)
        return failure("--into is for split only");
    // verify, repair and a sized split take one text; plain split and join take two. "split
    // movie.avi 1400" has three words, so 3 - 1 = 2 matches.
    const std::size_t wanted =
        line.command == Command::Verify || line.command == Command::Repair || sized ? 1 : 2;
    // words is not empty here, so the subtraction cannot wrap.
    if (words.size() - 1 != wanted)
        return failure(command + (sized ? " takes exactly one argument with " +
                                              std::string(line.bytes ? "--bytes" : "--pieces")
                                  : wanted == 1 ? std::string(" takes exactly one argument")
                                                : std::string(" takes exactly two arguments")));
    // The texts are kept exactly as given; the second is filled only for two-text commands.
    line.first = words[1];
    if (wanted == 2)
        line.second = words[2];
    return {true, line, {}};
}

} // namespace cli
