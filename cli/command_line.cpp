#include "cli/command_line.h"

namespace cli {

const char* const UsageText =
    "Usage: kerbolo-cli [OPTIONS] split SOURCE SIZE_KB\n"
    "       kerbolo-cli [OPTIONS] join FIRST_PIECE OUTPUT\n"
    "       kerbolo-cli [OPTIONS] verify FIRST_PIECE\n"
    "\n"
    "split  cuts SOURCE into pieces of SIZE_KB kilobytes beside it, named\n"
    "       SOURCE.3h0, SOURCE.3h1, ... (the last piece holds the rest), with the\n"
    "       set's record SOURCE.3h.xxh128 (the pieces' and the file's XXH128 hashes,\n"
    "       as xxhsum -H2 writes them).\n"
    "join   appends FIRST_PIECE and the pieces numbered after it, until a number\n"
    "       has no file, into OUTPUT. A set whose record is beside its first piece\n"
    "       must match it: a missing, extra or changed piece is refused. A set\n"
    "       without a record with a missing piece before others, or a piece of the\n"
    "       wrong length, is refused.\n"
    "verify checks the set that starts at FIRST_PIECE as join would, writing\n"
    "       nothing: against its record, or by its pieces' sizes without one.\n"
    "\n"
    "The two texts after the command are taken exactly as given. SIZE_KB uses the\n"
    "decimal separator of your locale.\n"
    "\n"
    "Options:\n"
    "  --lang en|cn  language of the messages (default en)\n"
    "  --quiet       no progress display on a terminal\n"
    "  --force       join: join the chain as it stands, although pieces are\n"
    "                missing, changed or of the wrong length (to recover what is\n"
    "                there); every piece that failed is named and the status is 1\n"
    "  --no-record   split: write no record (an older one is still removed)\n"
    "  -h, --help    show this help and exit\n"
    "  -V, --version show the version and exit\n"
    "  --            ends the options; also accepted right after the command word\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed, 2 wrong usage; interrupted by\n"
    "a signal (INT, TERM, HUP), 128 + its number after cleaning up.\n";

std::string UsageErrorText(const std::string& problem) {
    return "kerbolo-cli: " + problem + "\nTry 'kerbolo-cli --help' for more information.\n";
}

namespace {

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
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h")
            return only(Command::Help);
        if (word == "--version" || word == "-V") {
            // A version request with more words is most likely a mistyped command.
            if (i + 1 != arguments.size())
                return failure(word + " takes no arguments");
            return only(Command::Version);
        }
        if (word == "--quiet") {
            line.quiet = true;
        } else if (word == "--force") {
            line.force = true;
        } else if (word == "--no-record") {
            line.noRecord = true;
        } else if (word == "--lang") {
            if (++i == arguments.size() || !setLanguage(arguments[i], line))
                return failure("--lang takes en or cn");
        } else if (word.rfind("--lang=", 0) == 0) {
            if (!setLanguage(word.substr(7), line))
                return failure("--lang takes en or cn");
        } else if (word == "--") {
            ++i;
            break;
        } else if (!word.empty() && word[0] == '-') {
            return failure("unknown option " + word);
        } else {
            break;
        }
    }
    if (i == arguments.size())
        return failure("a command is missing");
    const std::string& command = arguments[i];
    if (command == "split")
        line.command = Command::Split;
    else if (command == "join")
        line.command = Command::Join;
    else if (command == "verify")
        line.command = Command::Verify;
    else
        return failure("unknown command " + command);
    ++i;
    // `--` right after the command word lets a script pass names that begin with a dash the
    // same way it would to other tools; the texts after it stay literal either way.
    if (i < arguments.size() && arguments[i] == "--")
        ++i;
    const std::size_t wanted = line.command == Command::Verify ? 1 : 2;
    if (arguments.size() - i != wanted)
        return failure(command + (wanted == 1 ? " takes exactly one argument"
                                              : " takes exactly two arguments"));
    line.first = arguments[i];
    if (wanted == 2)
        line.second = arguments[i + 1];
    return {true, line, {}};
}

} // namespace cli
