#include "cli/command_line.h"

#include <optional>
#include <string>

namespace cli {

const char* const UsageText =
    "Usage: kerbolo-cli [OPTIONS] split SOURCE SIZE_KB\n"
    "       kerbolo-cli [OPTIONS] join PIECE OUTPUT\n"
    "       kerbolo-cli [OPTIONS] verify PIECE\n"
    "       kerbolo-cli [OPTIONS] repair PIECE\n"
    "\n"
    "split  cuts SOURCE into pieces of SIZE_KB kilobytes beside it, named\n"
    "       SOURCE.3h0, SOURCE.3h1, ... (the last piece holds the rest), with the\n"
    "       set's record SOURCE.3h.xxh128 (the pieces' and the file's XXH128 hashes,\n"
    "       as xxhsum -H2 writes them).\n"
    "join   joins the set PIECE belongs to into OUTPUT: from its first piece\n"
    "       NAME.3h0 whichever piece is named, the pieces numbered after it until a\n"
    "       number has no file. Numbered volumes of other tools (NAME.001, NAME.002,\n"
    "       ..., three digits or more) are joined from NAME.001 the same way, and\n"
    "       GNU split's own (NAME.aa, NAME.00, NAME.aaa, NAME.000, ...) from the\n"
    "       first; their success says only the sizes could be checked. A set\n"
    "       whose record is beside its first piece must match it: a missing, extra\n"
    "       or changed piece is refused. A set without a record with a missing\n"
    "       piece before others, or a piece of the wrong length, is refused. Any\n"
    "       other file is joined with NAME.3h1, NAME.3h2, ... after it.\n"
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
    "  -h, --help    show this help and exit\n"
    "  -V, --version show the version and exit\n"
    "  --            ends the options, before or after the command word\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed, 2 wrong usage; interrupted by\n"
    "a signal (INT, TERM, HUP), 128 + its number after cleaning up.\n";

std::string UsageErrorText(const std::string& problem) {
    return "kerbolo-cli: " + problem + "\nTry 'kerbolo-cli --help' for more information.\n";
}

namespace {

// "N" pieces or "P%" of them: whole pieces up to 65535, a share above 0 up to 100.
bool setRecovery(const std::string& text, CommandLine& line) {
    const bool percent = !text.empty() && text.back() == '%';
    const std::string number = percent ? text.substr(0, text.size() - 1) : text;
    const std::string allowed = percent ? "0123456789." : "0123456789";
    if (number.empty() || number.size() > 9 || number.find_first_not_of(allowed) != number.npos ||
        number.front() == '.' || number.find('.') != number.rfind('.'))
        return false;
    // Read by hand: the locale's decimal separator plays no part here.
    double value = 0, scale = 1;
    bool fraction = false;
    for (const char c : number) {
        if (c == '.')
            fraction = true;
        else if (fraction)
            value += (c - '0') * (scale /= 10);
        else
            value = value * 10 + (c - '0');
    }
    if (percent ? !(value > 0 && value <= 100) : value > 65535)
        return false;
    line.recoveryPercent = percent ? value : 0;
    line.recoveryPieces = percent ? 0 : static_cast<std::int64_t>(value);
    return true;
}

bool setLanguage(const std::string& code, CommandLine& line) {
    if (code == "en")
        line.language = texts::Language::English;
    else if (code == "cn")
        line.language = texts::Language::Chinese;
    else
        return false;
    return true;
}

ParseResult failure(std::string why) {
    return {false, {}, std::move(why)};
}

ParseResult only(Command command) {
    ParseResult result{true, {}, {}};
    result.commandLine.command = command;
    return result;
}

} // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Options are taken wherever they stand, before the command word or among its texts, as GNU
    // tools take them, until `--`; every word after it is a text.
    std::vector<std::string> words;
    bool optionsEnded = false;
    std::optional<std::size_t> versionAt;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            words.push_back(word);
            continue;
        }
        if (word == "--help" || word == "-h")
            return only(Command::Help);
        if (word == "--version" || word == "-V") {
            versionAt = i;
        } else if (word == "--quiet" || word == "-q") {
            line.quiet = true;
        } else if (word == "--force") {
            line.force = true;
        } else if (word == "--no-record") {
            line.noRecord = true;
        } else if (word == "--recovery") {
            if (++i == arguments.size() || !setRecovery(arguments[i], line))
                return failure("--recovery takes a number of pieces or a percentage (5%)");
        } else if (word.rfind("--recovery=", 0) == 0) {
            if (!setRecovery(word.substr(11), line))
                return failure("--recovery takes a number of pieces or a percentage (5%)");
        } else if (word == "--lang") {
            if (++i == arguments.size() || !setLanguage(arguments[i], line))
                return failure("--lang takes en or cn");
        } else if (word.rfind("--lang=", 0) == 0) {
            if (!setLanguage(word.substr(7), line))
                return failure("--lang takes en or cn");
        } else if (word == "--") {
            optionsEnded = true;
        } else {
            return failure("unknown option " + word);
        }
    }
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
    const std::size_t wanted =
        line.command == Command::Verify || line.command == Command::Repair ? 1 : 2;
    if (words.size() - 1 != wanted)
        return failure(command + (wanted == 1 ? " takes exactly one argument"
                                              : " takes exactly two arguments"));
    line.first = words[1];
    if (wanted == 2)
        line.second = words[2];
    return {true, line, {}};
}

} // namespace cli
