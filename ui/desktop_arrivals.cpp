/*
 * Turns names that come from the desktop into byte strings the window uses: a drop's first local
 * file, the piece a join starts from, an absolute path, and the command line's options and single
 * file. Command-line arguments that are not options reach the Qt parser only as an index, and the
 * file is read back from argv by that index, so its bytes never pass through a locale decoding.
 */
#include "ui/desktop_arrivals.h"

#include "engine/set_start.h"
#include "platform/file_functions.h"
#include "platform/qt/application.h"

#include <QCommandLineParser>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace desktop_arrivals {
namespace {

bool isFolder(const std::string& path) {
    // The error_code form: a name that cannot be examined counts as not a folder instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// A positional argument stands for argv[index] in the parser, so its bytes are never decoded.
QString placeholder(std::size_t index) {
    // The leading character is never '-', so the parser cannot take this text for an option;
    // bytesOf in ParseCommandLine reads the index back.
    return QStringLiteral("\uE000%1").arg(index);
}

} // namespace

bool IsPieceName(const std::string& path) {
    static const QRegularExpression piece(QStringLiteral("\\.3h[0-9]+$"));
    const std::string name = std::filesystem::path(path).filename().string();
    // Latin-1 maps each byte to one character, so the ASCII suffix test holds for any encoding,
    // e.g. "movie.3h12" matches; other names are left to the engine's set lookup.
    return piece.match(QString::fromLatin1(name)).hasMatch() ||
           engine::SetStartOf(path).form == engine::SetForm::Volumes;
}

std::string JoinStartOf(const std::string& path) {
    const std::string first = engine::SetStartOf(path).first;
    return platform::FileExists(first) ? first : path;
}

bool CarriesAddresses(const QMimeData* data) {
    return data && data->hasUrls();
}

std::optional<std::string> ArrivedFile(const QMimeData* data) {
    if (!CarriesAddresses(data))
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        // Only file addresses without a host name a file on this machine; all others are skipped.
        if (!url.isLocalFile() || !url.host().isEmpty())
            continue;
        // The address's percent-encoded bytes are the name's own, UTF-8 or not.
        const std::string path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
        // Empty paths and folders are passed over, so the next address in the drop gets its turn.
        if (!path.empty() && !isFolder(path))
            return path;
    }
    return std::nullopt;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // If the current folder cannot be read, the relative name is returned as it came.
    return error ? path : (here / path).string();
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    const QString program = platform::Application::TitleFromExecutable(QFile::decodeName(
        arguments.empty() ? QByteArray("Kerbolo") : QByteArray::fromStdString(arguments.front())));
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("file"), QString());

    // Options are ASCII and decode the same under every locale; every other argument goes in
    // as a stand-in that leads back to its bytes.
    QStringList decoded;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // From argv[1] on, anything after "--", an empty argument, one not starting with '-', or a
        // lone "-" goes in as an index; e.g. for {prog, "-v", "a.3h0"} the parser gets "-v"
        // decoded and index 2.
        if (i > 0 &&
            (optionsEnded || argument.empty() || argument.front() != '-' || argument == "-")) {
            decoded << placeholder(i);
            continue;
        }
        // The "--" itself still goes to the parser, which ends its own option parsing there as
        // well.
        if (argument == "--")
            optionsEnded = true;
        decoded << QString::fromLocal8Bit(argument);
    }

    CommandLine line;
    const std::string name = program.toStdString();
    if (!parser.parse(decoded)) {
        line.exitCode = 2;
        line.err = name + ": " + parser.errorText().toStdString() + "\nTry '" + name +
                   " --help' for more information.\n";
        return line;
    }
    if (parser.isSet(help)) {
        line.exitCode = 0;
        line.out = "Usage: " + name +
                   " [OPTION]... [FILE]\n"
                   "Cut a file into numbered pieces and join the pieces back, in a window.\n"
                   "FILE fills the fields of its page as its browse button would; a piece\n"
                   "(NAME.3h0, NAME.3h1, ...) opens the join page.\n"
                   "\n"
                   "  -h, --help     show this help and exit\n"
                   "  -v, --version  show the version and exit\n"
                   "  --             end the options: a FILE that begins with '-' may follow\n"
                   "\n"
                   "Qt's own options (-platform, -style, ...) are not taken; its environment\n"
                   "variables (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, DISPLAY) are.\n"
                   "For the command line without a window, see kerbolo-cli(1).\n";
        return line;
    }
    if (parser.isSet(version)) {
        line.exitCode = 0;
        line.out = name + " " KERBOLO_VERSION "\n";
        return line;
    }
    const QStringList files = parser.positionalArguments();
    const auto bytesOf = [&arguments](const QString& stand) {
        // Skips the leading character and reads the index, returning that argument's original
        // bytes.
        return arguments[stand.mid(1).toULong()];
    };
    if (!files.isEmpty())
        line.file = bytesOf(files.front());
    // Only the first file is opened; each further one is reported on standard error with no exit
    // code set, so the window still opens.
    for (qsizetype i = 1; i < files.size(); ++i)
        line.err += name + ": " + bytesOf(files[i]) + ": ignored: one file at a time\n";
    return line;
}

} // namespace desktop_arrivals
