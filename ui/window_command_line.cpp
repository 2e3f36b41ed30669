/*
 * Reads the window program's arguments into help, version, errors or one file to open. read sorts
 * each argument into options, unknown names and files. ParseWindowCommandLine then answers by
 * priority: unknown options first, then help, then version, and only otherwise the file. An exit
 * code means the program prints out or err and stops without a window.
 */
#include "ui/window_command_line.h"

#include "ui/window_title.h"

namespace window_rules {
namespace {

#ifdef _WIN32
// Read in a message box, in a proportional font that wraps long lines itself: paragraphs, no
// hard breaks inside them, and each option with its meaning after a dash rather than in columns
// of spaces, which no proportional font lines up.
const char* const Usage =
    " [OPTION]... [FILE]\n"
    "Cut a file into numbered pieces and join the pieces back, in a window.\n"
    "\n"
    "FILE fills the fields of its page as its browse button would; a piece (NAME.3h0, "
    "NAME.3h1, ...) or a volume (NAME.001, NAME.aa, ...) opens the join page, any other file "
    "the split page.\n"
    "\n"
    "Options:\n"
    "-h, --help \xE2\x80\x94 show this help and exit\n"
    "-v, --version \xE2\x80\x94 show the version and exit\n"
    "-- \xE2\x80\x94 end the options: a FILE that begins with '-' may follow\n"
    "\n"
    "For the command line without a window, see kerbolo-cli.exe --help.\n";
#else
// Hard-wrapped for a terminal. The leading space follows the program name in "Usage: NAME".
const char* const Usage =
    " [OPTION]... [FILE]\n"
    "Cut a file into numbered pieces and join the pieces back, in a window.\n"
    "FILE fills the fields of its page as its browse button would; a piece\n"
    "(NAME.3h0, NAME.3h1, ...) or a volume (NAME.001, NAME.aa, ...) opens the\n"
    "join page, any other file the split page.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --             end the options: a FILE that begins with '-' may follow\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are not taken; its environment\n"
    "variables (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, DISPLAY) are.\n"
    "For the command line without a window, see kerbolo-cli(1).\n";
#endif

struct Options {
    bool help = false;
    bool version = false;
    std::vector<std::string> unknown;
    std::vector<std::string> files;
};

// Long options by name; a single dash runs short options together ("-hv"); "-" alone is a file.
Options read(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    // Index 0 is the program's path and is skipped.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything after "--", anything shorter than two bytes ("-" included), and anything not
        // starting with a dash is a file.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            options.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument.compare(0, 2, "--") == 0) {
            const std::string name = argument.substr(2);
            if (name == "help")
                options.help = true;
            else if (name == "version")
                options.version = true;
            else
                options.unknown.push_back(name);
        } else {
            // Each letter is looked up on its own: "-hx" sets help and reports "x" as unknown.
            const std::string letters = argument.substr(1);
            for (std::size_t at = 0; at < letters.size();) {
                // A letter of UTF-8 with its continuation bytes: "-é" names one option, not
                // two bytes that are no text.
                std::size_t end = at + 1;
                // UTF-8 continuation bytes have the form 10xxxxxx, so they join the letter before
                // them.
                while (end < letters.size() &&
                       (static_cast<unsigned char>(letters[end]) & 0xC0) == 0x80)
                    ++end;
                const std::string letter = letters.substr(at, end - at);
                at = end;
                if (letter == "h")
                    options.help = true;
                else if (letter == "v")
                    options.version = true;
                else
                    options.unknown.push_back(letter);
            }
        }
    }
    return options;
}

// {"x"} gives "Unknown option 'x'.", and {"x", "y"} gives "Unknown options: x, y.".
std::string unknownText(const std::vector<std::string>& unknown) {
    if (unknown.size() == 1)
        return "Unknown option '" + unknown.front() + "'.";
    std::string text = "Unknown options: ";
    for (std::size_t i = 0; i < unknown.size(); ++i)
        text += (i > 0 ? ", " : "") + unknown[i];
    return text + ".";
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
    // An empty argv still gets a name for the messages.
    const std::string name =
        TitleFromExecutable(arguments.empty() ? std::string("Kerbolo") : arguments.front());
    const Options options = read(arguments);
    WindowCommandLine line;
    // Unknown options win over help and version: "-hz" ends with status 2.
    if (!options.unknown.empty()) {
        line.exitCode = 2;
        line.err = name + ": " + unknownText(options.unknown) + "\nTry '" + name +
                   " --help' for more information.\n";
        return line;
    }
    if (options.help) {
        line.exitCode = 0;
        line.out = "Usage: " + name + Usage;
        return line;
    }
    if (options.version) {
        line.exitCode = 0;
        // KERBOLO_VERSION is joined to the literal by the preprocessor, so it must be a string
        // literal.
        line.out = name + " " KERBOLO_VERSION "\n";
        return line;
    }
    // Only the first file is opened. Each further one is reported on err, but exitCode stays
    // unset, so the window still opens.
    if (!options.files.empty())
        line.file = options.files.front();
    for (std::size_t i = 1; i < options.files.size(); ++i)
        line.err += name + ": " + options.files[i] + ": ignored: one file at a time\n";
    return line;
}

} // namespace window_rules
