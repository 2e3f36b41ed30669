// kerbolo-cli's messages: one line whatever the names hold, the locale's character set for the
// text and the names' own bytes.

#include "cli/outcome_text.h"
#include "cli_runner.h"
#include "temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliRun;
using cli_testing::RunCli;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Runs `command` through the shell and returns its standard output. The result is empty when popen
// fails, which callers read as a missing tool.
std::string outputOf(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

TEST(QuotedNameTest, NamesWithControlBytesAreQuotedAsLsQuotesThem) {
    const std::vector<std::string> names = {
        "a\nb", "\nb", "a\n", "a\n\tb", "x\x01y", "x\x7fy", "x\x1b[31m", "a b\nc", "\r", "\a\b\v\f",
    };
    TempFolder folder;
    for (const auto& name : names)
        WriteFile(folder / name, "");
    // GNU ls is the reference; in a UTF-8 locale it leaves printable bytes as they are.
    const std::string listing =
        outputOf("cd '" + folder.path().string() +
                 "' && LC_ALL=C.UTF-8 ls -1 --quoting-style=shell-escape 2>/dev/null");
    // An empty listing means GNU ls is missing or refused the option, so there is nothing to
    // compare against.
    if (listing.empty())
        GTEST_SKIP() << "GNU ls is not available";
    std::set<std::string> lines;
    // Splitting at each newline is sound because shell-escape quoting writes a name's newlines as
    // escapes, so each name takes one line.
    for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.insert(listing.substr(start, end - start));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string quoted = cli::QuotedName(name);
        // No raw newline, carriage return, tab, escape or DEL may reach the terminal.
        EXPECT_EQ(quoted.find_first_of("\n\r\t\x1b\x7f"), std::string::npos);
        EXPECT_EQ(lines.count(quoted), 1u) << quoted;
    }
}

TEST(QuotedNameTest, TheShellReadsEveryQuotedNameBackAsTheName) {
    const std::vector<std::string> names = {
        "plain",         "with space",
        "it's\n",        "'\n'",
        "\n'",           "\xE4\xB8\xAD\n\xD6\xD0",
        "$(echo run)\n", "back\\slash\n",
        "\x01",          std::string("nul-free\x02\x03\x04", 11),
    };
    TempFolder scripts;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string quoted = cli::QuotedName(name);
        // These are the only control bytes among the names, so a name without them must come back
        // unchanged.
        const bool control = name.find_first_of("\x01\x02\x03\x04\n") != std::string::npos;
        EXPECT_EQ(quoted == name, !control); // names without control bytes are left as they are
        if (control) {
            // bash reads the script as a user would paste the message's name into it.
            WriteFile(scripts / "read-back", "printf %s " + quoted);
            // The quoted form is used as printf's argument exactly as written, and stderr is
            // merged so that a bash error shows up as a mismatch rather than passing silently.
            EXPECT_EQ(outputOf("bash '" + (scripts / "read-back") + "' 2>&1"), name);
        }
    }
}

TEST(CliMessageTest, ANameWithANewlineStaysOnTheMessagesLine) {
    TempFolder folder;
    const std::string name = "holiday\nvideo";
    WriteFile(folder / name, std::string(5000, 'v'));
    ASSERT_EQ(RunCli(folder, {"split", name, "2"}).status, 0);
    fs::remove(folder / (name + ".3h.xxh128")); // the shape's message names the piece too
    // With piece 1 gone and later pieces present, join reports the gap, naming the piece whose
    // name holds the newline.
    fs::remove(folder / (name + ".3h1"));
    const struct {
        const char* language;
        std::string message;
    } cases[] = {
        {"en", "Piece 'holiday'$'\\n''video.3h1' is missing, but later pieces exist: the set is "
               "incomplete.\n"},
        {"cn", "缺少分块 'holiday'$'\\n''video.3h1'，但其后的分块存在：文件不完整。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The message must show the name quoted on one line, the same way in both languages.
        const CliRun run = RunCli(folder, {"--lang", c.language, "join", name + ".3h0", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
    }
}

TEST(CliMessageTest, AGbkNameKeepsItsBytesInAGbkMessage) {
    TempFolder locales;
    const cli_testing::CliSetup gbk = cli_testing::GbkLocale(locales);
    ASSERT_FALSE(gbk.environment.empty()) << "localedef could not compile zh_CN.GBK";

    TempFolder folder;
    const std::string name = "\xD6\xD0\xCE\xC4"; // 中文 in GBK
    WriteFile(folder / name, std::string(5000, 'g'));
    // Splitting under the same GBK locale writes the pieces under the name's own bytes.
    ASSERT_EQ(RunCli(folder, {"split", name, "2"}, gbk).status, 0);
    fs::remove(folder / (name + ".3h.xxh128"));
    fs::remove(folder / (name + ".3h1"));
    // The text is converted to the locale's character set, while the name's bytes are passed
    // through as they are.
    const CliRun run = RunCli(folder, {"--lang", "cn", "join", name + ".3h0", "out"}, gbk);
    EXPECT_EQ(run.status, 1);
    // 缺少分块 … ，但其后的分块存在：文件不完整。 in GBK, the name's bytes between.
    EXPECT_EQ(run.err, "\xC8\xB1\xC9\xD9\xB7\xD6\xBF\xE9 " + name +
                           ".3h1\xA3\xAC\xB5\xAB\xC6\xE4\xBA\xF3\xB5\xC4\xB7\xD6\xBF\xE9\xB4\xE6"
                           "\xD4\xDA\xA3\xBA\xCE\xC4\xBC\xFE\xB2\xBB\xCD\xEA\xD5\xFB\xA1\xA3\n");
}

} // namespace
