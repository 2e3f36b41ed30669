/*
 * Runs the command-line program as a child process in a temporary folder that holds a 5000-byte
 * movie.avi, and checks its exit status, standard output and standard error for split, join and
 * verify. Most tests build a table of cases and loop over it, resetting only what a case creates,
 * so later cases see files left by earlier ones. Status 0 means success, 1 a refused or failed
 * operation, and 2 wrong usage. Messages come in English or Chinese, and Chinese text follows the
 * locale's character set. Two tests call the parser and the progress-line formatter directly, and
 * some tests need localedef or the system split tool on the machine.
 */
#include "cli/command_line.h"
#include "cli/progress_meter.h"
#include "cli_runner.h"
#include "temp_folder.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

using cli_testing::CliRun;
using cli_testing::Environment;

// Wraps cli_testing::RunCli so each test passes only extra environment variables; every other
// CliSetup field keeps its default, and the default empty Environment adds nothing.
CliRun runCli(const TempFolder& folder, const std::vector<std::string>& arguments,
              const Environment& environment = {}) {
    cli_testing::CliSetup setup;
    setup.environment = environment;
    return cli_testing::RunCli(folder, arguments, setup);
}

// Each test gets a fresh folder with movie.avi written from bytes, and later joins are compared
// against those same bytes.
class CliTest : public ::testing::Test {
protected:
    // SetUp runs after the members are initialised, so both folder and bytes exist when the file
    // is written.
    void SetUp() override { WriteFile(folder / "movie.avi", bytes); }
    TempFolder folder;
    const std::string bytes = PatternBytes(5000);
};

// The size argument is in KiB: "2" gives 2048-byte pieces, so 5000 bytes become 2048 + 2048 + 904,
// three pieces .3h0 to .3h2, plus the .3h.xxh128 record.
TEST_F(CliTest, SplitsAndJoinsWithOneLineOnStandardOutput) {
    const CliRun split = runCli(folder, {"split", "movie.avi", "2"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "Success!\n");
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"movie.avi", "movie.avi.3h.xxh128", "movie.avi.3h0",
                                        "movie.avi.3h1", "movie.avi.3h2"}));

    // --lang before the command word switches only the message; the join starts from the first
    // piece and must rebuild the 5000 original bytes.
    const CliRun join = runCli(folder, {"--lang", "cn", "join", "movie.avi.3h0", "back.avi"});
    EXPECT_EQ(join.status, 0);
    EXPECT_EQ(join.out, "合并成功!\n");
    EXPECT_EQ(join.err, "");
    EXPECT_TRUE(ReadFile(folder / "back.avi") == bytes);
}

// Every refusal must print exactly its message on stderr, nothing on stdout, and exit 1. The check
// after the loop shows that no refused split or join leaves a piece, record or output behind.
TEST_F(CliTest, RefusalsAndFailuresGoToStandardErrorWithStatusOne) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"split", "", "2"}, "File name cann't empety!\n"},
        {{"split", "movie.avi", ""}, "File size cann't empety!\n"},
        {{"--lang=cn", "split", "movie.avi", ""}, "必需指定文件大小！\n"},
        {{"split", "movie.avi", "12KB"}, "'12KB' is not a valid floating point value.\n"},
        {{"split", "missing", " 1,5 "}, "' 1,5 ' is not a valid floating point value.\n"},
        {{"split", "movie.avi", "1953125"},
         "Too enough for this file,Please reset the file size!\n"},
        {{"split", "   ", "2"}, "Open file error!\n"},
        {{"split", "movie.avi", "0"}, "The piece size must be at least one byte!\n"},
        {{"join", "", "x"}, "Please Select the file!\n"},
        {{"join", "nothing.3h0", "x"}, "File not exist!\n"},
        {{"join", "movie.avi", ""}, "Please select a folder!\n"},
        {{"join", "movie.avi", "./movie.avi"}, "The output file cannot be one of the pieces!\n"},
        {{"join", "movie.avi", "no/such/folder/x"}, "Cannot write the output file!\n"},
    };
    // Cases run in order against the same folder; none of them is meant to change it.
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the expected message, so the failing row of the
        // table can be identified.
        SCOPED_TRACE(c.message);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
    // Covers inputs such as "missing" with " 1,5 ": the size is rejected before the missing file
    // is reported, and the all-space name passes the empty check but fails to open.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"});
}

// Options such as --quiet, -q, --lang and --force are recognised before and after the command
// word; after a "--" every word is an operand, even one that starts with a dash or is itself "--".
TEST_F(CliTest, OptionsAfterTheCommandWordAreOptionsUntilADoubleDash) {
    // A file whose name starts with a dash can only be named after "--"; without it, "-dash" is
    // read as an option, as the usage test shows.
    WriteFile(folder / "-dash", "leading dash is part of the name");
    const struct {
        std::vector<std::string> arguments;
        const char* created;
    } cases[] = {
        {{"split", "--", "-dash", "1"}, "-dash.3h0"},
        {{"--quiet", "--", "split", "-dash", "1"}, "-dash.3h0"},
        {{"split", "-q", "--", "-dash", "1"}, "-dash.3h0"},
        {{"join", "--", "-dash.3h0", "-whole"}, "-whole"},
        {{"join", "--", "-dash.3h0", "--"}, "--"},
        {{"split", "movie.avi", "2", "--quiet"}, "movie.avi.3h0"},
        {{"join", "movie.avi.3h0", "-q", "back.avi", "--lang", "en"}, "back.avi"},
        {{"join", "--force", "movie.avi.3h1", "-", "--quiet"}, "-"},
    };
    // Several rows create the same -dash.3h0, so each row first removes what it expects to create;
    // the existence check then proves that this run made it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        fs::remove(folder / c.created);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // --quiet and -q still leave the single success line on standard output.
        EXPECT_EQ(run.out, "Success!\n");
        EXPECT_TRUE(fs::exists(folder / c.created));
    }
    // The file named "--" was joined from -dash.3h0. The 32-byte -dash fits in one 1-KiB piece, so
    // the output holds exactly -dash's text.
    EXPECT_EQ(ReadFile(folder / "--"), "leading dash is part of the name");
}

// Compiles `input` in `charmap` into `locales` (for LOCPATH), whatever the machine has installed,
// and returns its name.
std::string compileLocale(const TempFolder& locales, const std::string& input,
                          const std::string& charmap) {
    // For "de_DE" and "UTF-8" the name is "de_DE.UTF-8", the value later given to LC_ALL so that,
    // with LOCPATH pointing at `locales`, the freshly compiled locale is used.
    const std::string name = input + "." + charmap;
    // The path is single-quoted so the shell takes it as one word, and localedef's output is
    // discarded so only its exit status counts.
    const std::string compile =
        "localedef -i " + input + " -f " + charmap + " '" + (locales / name) + "' >/dev/null 2>&1";
    // A failing localedef is recorded as a test failure, but the name is still returned, so the
    // caller goes on and fails on its own checks.
    EXPECT_EQ(std::system(compile.c_str()), 0) << compile;
    return name;
}

// Under the compiled German locale the comma is the decimal separator, and the point is refused.
TEST_F(CliTest, TheLocaleDecidesTheDecimalSeparator) {
    TempFolder locales;
    const Environment german{{"LOCPATH", locales.path().string()},
                             {"LC_ALL", compileLocale(locales, "de_DE", "UTF-8")}};

    // "1,5" means 1.5 KiB = 1.5 × 1024 = 1536 bytes, which is the size of the first piece.
    const CliRun comma = runCli(folder, {"split", "movie.avi", "1,5"}, german);
    EXPECT_EQ(comma.status, 0);
    EXPECT_EQ(comma.out, "Success!\n");
    EXPECT_EQ(fs::file_size(folder / "movie.avi.3h0"), 1536u);

    // The same number written with a point is refused with status 1, like any other unparsable
    // size.
    const CliRun point = runCli(folder, {"split", "movie.avi", "1.5"}, german);
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "'1.5' is not a valid floating point value.\n");
}

// Chinese messages are converted to the locale's character set, and English messages are the same
// under every locale.
TEST_F(CliTest, ChineseMessagesComeInTheCharacterSetOfTheLocale) {
    TempFolder locales;
    // Both locales are compiled into the same temporary folder, and each case picks one through
    // LC_ALL.
    const std::string gbk = compileLocale(locales, "zh_CN", "GBK");
    const std::string utf8 = compileLocale(locales, "zh_CN", "UTF-8");
    const struct {
        std::string locale;
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {gbk,
         {"--lang", "cn", "split", "movie.avi", "2"},
         0,
         "\xb7\xd6\xb8\xee\xb3\xc9\xb9\xa6!\n",
         ""},
        {gbk,
         {"--lang", "cn", "split", "movie.avi", ""},
         1,
         "",
         "\xb1\xd8\xd0\xe8\xd6\xb8\xb6\xa8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xa3\xa1\n"},
        {gbk, {"split", "movie.avi", ""}, 1, "", "File size cann't empety!\n"},
        {utf8, {"--lang", "cn", "split", "movie.avi", "2"}, 0, "分割成功!\n", ""},
        // Plain ASCII has no Chinese: the UTF-8 text is better than nothing.
        {"C", {"--lang", "cn", "split", "movie.avi", ""}, 1, "", "必需指定文件大小！\n"},
    };
    for (const auto& c : cases) {
        // The locale plus the last argument ("2" or an empty size) tells the rows apart in a
        // failure report.
        SCOPED_TRACE(c.locale + " " + c.arguments.back());
        // LOCPATH is set for every row; for "C", a built-in locale, it plays no part.
        const CliRun run = runCli(folder, c.arguments,
                                  {{"LOCPATH", locales.path().string()}, {"LC_ALL", c.locale}});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// Wrong usage must exit 2 with nothing on stdout and exactly two stderr lines: the program name
// with the problem, then a hint to run --help. The folder check after the loop shows that no usage
// error writes a file.
TEST_F(CliTest, WrongUsageNamesTheProblemOnOneLineAndExitsWithTwo) {
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, "a command is missing"},
        {{"--quiet"}, "a command is missing"},
        {{"split", "movie.avi"}, "split takes exactly two arguments"},
        {{"split", "--", "movie.avi"}, "split takes exactly two arguments"},
        {{"join", "a", "b", "c"}, "join takes exactly two arguments"},
        {{"--lang", "fr", "split", "a", "b"}, "--lang takes en or cn"},
        {{"--lang=", "split", "a", "b"}, "--lang takes en or cn"},
        {{"--lang"}, "--lang takes en or cn"},
        {{"--bogus", "split", "a", "b"}, "unknown option --bogus"},
        {{"-x", "split", "a", "b"}, "unknown option -x"},
        {{"split", "-dash", "1"}, "unknown option -dash"},
        {{"split", "movie.avi", "-1", "--"}, "unknown option -1"},
        {{"join", "a", "b", "--lang"}, "--lang takes en or cn"},
        {{"split", "a", "b", "--version"}, "--version takes no arguments"},
        {{"split", "a", "--", "b", "c"}, "split takes exactly two arguments"},
        {{"cut", "a", "b"}, "unknown command cut"},
        {{"--version", "split"}, "--version takes no arguments"},
        {{"-V", "--quiet"}, "-V takes no arguments"},
        {{"verify"}, "verify takes exactly one argument"},
        {{"verify", "a", "b"}, "verify takes exactly one argument"},
    };
    // The rows include "-1" after the operands, which is read as an unknown option, and "--lang"
    // with an empty or missing value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The whole stderr text is compared, so any extra line or a different hint fails the row.
        EXPECT_EQ(run.err, "kerbolo-cli: " + c.problem +
                               "\nTry 'kerbolo-cli --help' for more information.\n");
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"});
}

// Help and version print to stdout and exit 0 in every form, even beside other options or a
// command word.
TEST_F(CliTest, HelpAndVersionInLongAndShortForms) {
    // The expected version line is the program name, a space, the version string, and a newline.
    const std::string version = std::string("kerbolo-cli ") + KERBOLO_VERSION + "\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, cli::UsageText},
        {{"-h"}, cli::UsageText},
        {{"--quiet", "-h", "split"}, cli::UsageText},
        {{"--version"}, version},
        {{"-V"}, version},
        {{"--lang", "cn", "-V"}, version},
    };
    // "--quiet -h split" still prints help, and "--lang cn -V" prints the version unchanged by the
    // language.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    // Each listed form must appear somewhere in the usage text, so removing one from the help
    // fails this test.
    for (const char* form :
         {"-h, --help", "-V, --version", "--lang en|cn", "--quiet", "--no-record", "verify"})
        EXPECT_NE(std::string(cli::UsageText).find(form), std::string::npos) << form;
}

// Verify reports a complete set on stdout with status 0, and reports a missing piece, an
// unreadable record or a wrong size on stderr with status 1.
TEST_F(CliTest, VerifyChecksASetAgainstItsRecordWritingNothing) {
    // At 1 KiB per piece, 5000 bytes give four 1024-byte pieces and one of 904: .3h0 to .3h4.
    ASSERT_EQ(runCli(folder, {"split", "movie.avi", "1"}).status, 0); // five pieces
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err, out;
    } cases[] = {
        {"complete",
         {"verify", "movie.avi.3h0"},
         0,
         "",
         "The set is complete and matches its record.\n"},
        {"complete, Chinese",
         {"--lang", "cn", "verify", "movie.avi.3h0"},
         0,
         "",
         "文件完整，与记录相符。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // With a record, a missing last piece is detected because the record gives the piece count, 5.
    fs::remove(folder / "movie.avi.3h4");
    const CliRun missing = runCli(folder, {"verify", "movie.avi.3h0"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Piece movie.avi.3h4 is missing: the record lists 5 pieces.\n");
    // The record is replaced by text that cannot be parsed, so verify cannot check the set and
    // says why, here in Chinese.
    WriteFile(folder / "movie.avi.3h.xxh128", "not a record\n");
    const CliRun unreadable = runCli(folder, {"--lang", "cn", "verify", "movie.avi.3h0"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "无法读取记录 movie.avi.3h.xxh128：无法检查文件。\n");

    // Without a record only the shape can be checked, and the message says so.
    const auto before = folder.names();
    // A new split at 2 KiB writes three pieces of 2048, 2048 and 904 bytes. Removing its record
    // leaves verify able to check only sizes.
    ASSERT_EQ(runCli(folder, {"split", "movie.avi", "2"}).status, 0);
    fs::remove(folder / "movie.avi.3h.xxh128");
    const CliRun shapeOnly = runCli(folder, {"verify", "movie.avi.3h0"});
    EXPECT_EQ(shapeOnly.status, 0);
    EXPECT_EQ(shapeOnly.out, "movie.avi.3h0 has no record: only the pieces' sizes were checked.\n");
    // A middle piece must have the full piece size: a 5-byte .3h1 against the expected 2048 marks
    // the set as damaged.
    WriteFile(folder / "movie.avi.3h1", "short");
    const CliRun damaged = runCli(folder, {"verify", "movie.avi.3h0"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err,
              "Piece movie.avi.3h1 has 5 bytes, but 2048 were expected: the set is damaged.\n");
}

// Any piece of a set leads to the whole set, and a missing first piece is reported by name by
// join, by forced join and by verify alike.
TEST_F(CliTest, AnyPieceLeadsToTheWholeSetAndAMissingFirstPieceIsNamed) {
    // 0.5 KiB is 512 bytes, and 5000 = 9 × 512 + 392, so the set has ten pieces, .3h0 to .3h9.
    ASSERT_EQ(runCli(folder, {"split", "movie.avi", "0.5"}).status, 0); // ten pieces
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {{"join", "movie.avi.3h4", "out"}, 0, "Success!\n", ""},
        {{"join", "movie.avi.3h9", "out"}, 0, "Success!\n", ""},
        {{"verify", "movie.avi.3h9"}, 0, "The set is complete and matches its record.\n", ""},
        {{"--lang", "cn", "join", "movie.avi.3h1", "out"}, 0, "合并成功!\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
        // Each row removes "out" first, so a row that passes cannot lean on an earlier row's
        // output.
        fs::remove(folder / "out");
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // Only join rows write "out", so only they compare it with the original bytes.
        if (std::find(c.arguments.begin(), c.arguments.end(), "join") != c.arguments.end()) {
            EXPECT_TRUE(ReadFile(folder / "out") == bytes);
        }
    }

    fs::remove(folder / "out");
    // The first piece is moved aside rather than deleted, so it can be restored after the
    // missing-piece rows.
    fs::rename(folder / "movie.avi.3h0", folder / "aside");
    const auto before = folder.names();
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } missing[] = {
        {{"join", "movie.avi.3h5", "out"},
         "The first piece movie.avi.3h0 is missing: a set is joined from its first piece.\n"},
        {{"--force", "join", "movie.avi.3h9", "out"},
         "The first piece movie.avi.3h0 is missing: a set is joined from its first piece.\n"},
        {{"--lang", "cn", "verify", "movie.avi.3h1"},
         "缺少第一个分块 movie.avi.3h0：合并须从第一个分块开始。\n"},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.err);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        // Even --force does not join a set whose first piece is missing, and none of these rows
        // writes any file.
        EXPECT_EQ(folder.names(), before) << "nothing written";
    }

    // Without a record, verify names the first piece it checked, not the piece it was given.
    fs::rename(folder / "aside", folder / "movie.avi.3h0");
    fs::remove(folder / "movie.avi.3h.xxh128");
    // Given .3h7, verify finds the set's first piece and names .3h0 in its message.
    const CliRun shapeOnly = runCli(folder, {"verify", "movie.avi.3h7"});
    EXPECT_EQ(shapeOnly.status, 0);
    EXPECT_EQ(shapeOnly.out, "movie.avi.3h0 has no record: only the pieces' sizes were checked.\n");
}

// Sets made by the system split tool have no record, so join and verify can check only the
// volumes' sizes.
TEST_F(CliTest, VolumesThatGnuSplitNumbersAreJoinedInOrder) {
    // The numbered form of split, 7-Zip and file managers: movie.avi.001, .002, ...
    const std::string gnuSplit =
        "cd '" + folder.path().string() +
        "' && split -b 1400 --numeric-suffixes=1 -a 3 movie.avi movie.avi.";
    // With -b 1400 and suffixes from 001, 5000 bytes give three 1400-byte volumes and one of 5000
    // − 4200 = 800, .001 to .004.
    ASSERT_EQ(std::system(gnuSplit.c_str()), 0);
    ASSERT_TRUE(fs::exists(folder / "movie.avi.004") && !fs::exists(folder / "movie.avi.005"));
    ASSERT_EQ(fs::file_size(folder / "movie.avi.004"), 5000u - 3 * 1400);
    // Starting from the first, a middle or the last volume must all rebuild the same 5000 bytes.
    for (const char* start : {"movie.avi.001", "movie.avi.003", "movie.avi.004"}) {
        SCOPED_TRACE(start);
        fs::remove(folder / "out");
        const CliRun run = runCli(folder, {"join", start, "out"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Volumes carry no record: the success says what verify says of them.
        EXPECT_EQ(run.out, "Success! movie.avi.001 has no record: only the pieces' sizes were "
                           "checked, so a missing last piece cannot be seen.\n");
        EXPECT_TRUE(ReadFile(folder / "out") == bytes);
    }
    const CliRun verified = runCli(folder, {"verify", "movie.avi.002"});
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.out, "movie.avi.001 has no record: only the pieces' sizes were checked.\n");
    fs::remove(folder / "out");

    // A short middle volume, and a gap before later ones, are refused; --force joins as it stands.
    const std::string second = ReadFile(folder / "movie.avi.002");
    // The second volume is cut to 1000 bytes while 1400 are expected, so the join is refused and
    // no output is written.
    WriteFile(folder / "movie.avi.002", second.substr(0, 1000));
    const CliRun damaged = runCli(folder, {"join", "movie.avi.004", "out"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err,
              "Piece movie.avi.002 has 1000 bytes, but 1400 were expected: the set is damaged.\n");
    EXPECT_FALSE(fs::exists(folder / "out"));
    // With .002 gone and .003 and .004 still present, the gap is reported as an incomplete set.
    fs::remove(folder / "movie.avi.002");
    const CliRun gap = runCli(folder, {"--lang", "cn", "join", "movie.avi.001", "out"});
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.err, "缺少分块 movie.avi.002，但其后的分块存在：文件不完整。\n");
    EXPECT_FALSE(fs::exists(folder / "out"));
    // --force may follow the operands. Starting at .003, it still begins from .001, and the output
    // holds only .001's 1400 bytes, so the forced join ends at the gap.
    const CliRun forced = runCli(folder, {"join", "movie.avi.003", "out", "--force"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(ReadFile(folder / "out") == bytes.substr(0, 1400));
    // With .001 gone, a join from .003 names .001 as the missing first volume and writes nothing.
    fs::remove(folder / "movie.avi.001");
    const CliRun first = runCli(folder, {"join", "movie.avi.003", "out2"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err,
              "The first piece movie.avi.001 is missing: a set is joined from its first piece.\n");
    EXPECT_FALSE(fs::exists(folder / "out2"));
}

TEST_F(CliTest, GnuSplitsOwnSuffixesAreJoinedWholeSayingOnlySizesWereChecked) {
    const struct {
        const char* options;
        const char* start;
        const char* first;
        const char* last;
    } cases[] = {
        {"-d -b 1400", "movie.avi.02", "movie.avi.00", "movie.avi.03"},
        {"-b 1400", "movie.avi.aa", "movie.avi.aa", "movie.avi.ad"},
        {"-d -a 3 -b 1400", "movie.avi.003", "movie.avi.000", "movie.avi.003"},
        {"-a 3 -b 1400", "movie.avi.aab", "movie.avi.aaa", "movie.avi.aad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Each style gets its own folder, so volumes of different styles never sit side by side.
        TempFolder here;
        WriteFile(here / "movie.avi", bytes);
        const std::string split =
            "cd '" + here.path().string() + "' && split " + c.options + " movie.avi movie.avi.";
        ASSERT_EQ(std::system(split.c_str()), 0);
        ASSERT_TRUE(fs::exists(here / c.last));
        const std::string first = c.first;
        const struct {
            const char* language;
            std::string message;
        } languages[] = {
            {"en", "Success! " + first +
                       " has no record: only the pieces' sizes were checked, so a missing last "
                       "piece cannot be seen.\n"},
            {"cn", "合并成功! " + first +
                       " 没有记录：只检查了分块的大小，缺少最后一个分块时无法发现。\n"},
        };
        for (const auto& l : languages) {
            SCOPED_TRACE(l.language);
            fs::remove(here / "out");
            const CliRun run = runCli(here, {"--lang", l.language, "join", c.start, "out"});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, l.message);
            // cmp -s prints nothing and exits 0 only when the two files are equal byte for byte.
            const std::string cmp =
                "cmp -s '" + (here / "movie.avi") + "' '" + (here / "out") + "'";
            EXPECT_EQ(std::system(cmp.c_str()), 0) << "joined byte for byte";
        }
        // An empty last volume, as a copy that failed after creating it leaves.
        fs::remove(here / "out");
        // The true last volume holds 800 bytes, yet the message at 433 expects 1400: an empty last
        // volume is judged against the full volume size.
        ASSERT_EQ(::truncate((here / c.last).c_str(), 0), 0);
        const CliRun empty = runCli(here, {"join", c.start, "out"});
        EXPECT_EQ(empty.status, 1);
        EXPECT_EQ(empty.err, "Piece " + std::string(c.last) +
                                 " has 0 bytes, but 1400 were expected: the set is damaged.\n");
        EXPECT_FALSE(fs::exists(here / "out"));
    }
    // A set of ours without a record keeps its plain success, and its empty last piece is refused
    // as theirs is.
    ASSERT_EQ(runCli(folder, {"--no-record", "split", "movie.avi", "1"}).status, 0);
    EXPECT_EQ(runCli(folder, {"join", "movie.avi.3h2", "out"}).out, "Success!\n");
    EXPECT_EQ(runCli(folder, {"--lang", "cn", "join", "movie.avi.3h0", "out"}).out, "合并成功!\n");
    fs::remove(folder / "out");
    // The real last piece is 904 bytes; emptied, it is reported against 1024, the full piece size.
    ASSERT_EQ(::truncate((folder / "movie.avi.3h4").c_str(), 0), 0);
    const CliRun empty = runCli(folder, {"--lang", "cn", "join", "movie.avi.3h0", "out"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "分块 movie.avi.3h4 有 0 字节，应为 1024 字节：文件已损坏。\n");
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// Damage that keeps every size intact is caught only by the record. --force then writes the output
// anyway, names every damaged piece, and still exits 1.
TEST_F(CliTest, ForceJoinsADamagedSetNamingEveryPieceThatFailed) {
    ASSERT_EQ(runCli(folder, {"--no-record", "split", "movie.avi", "1"}).status, 0);
    EXPECT_FALSE(fs::exists(folder / "movie.avi.3h.xxh128"));
    // A plain split over the record-less set writes the record, so the pieces are now checked
    // against it.
    ASSERT_EQ(runCli(folder, {"split", "movie.avi", "1"}).status, 0);
    // Flipping bit 0x20 of byte 7 in .3h1 and .3h3 keeps their sizes, so only the record shows the
    // change. The local `bytes` here shadows the fixture's member.
    for (const char* piece : {"movie.avi.3h1", "movie.avi.3h3"}) {
        std::string bytes = ReadFile(folder / piece);
        bytes[7] ^= 0x20;
        WriteFile(folder / piece, bytes);
    }
    // Without --force, the join stops at the first mismatch, .3h1, and writes no output.
    const CliRun refused = runCli(folder, {"join", "movie.avi.3h0", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Piece movie.avi.3h1 does not match the record of its set: the set is damaged.\n");
    EXPECT_FALSE(fs::exists(folder / "out"));

    // With --force, each mismatch gets a line, then a line saying the output was written from the
    // pieces as they are; stdout stays empty.
    const CliRun forced = runCli(folder, {"join", "movie.avi.3h0", "out", "--force"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.out, "");
    EXPECT_EQ(forced.err,
              "Piece movie.avi.3h1 does not match the record of its set: the set is damaged.\n"
              "Piece movie.avi.3h3 does not match the record of its set: the set is damaged.\n"
              "The output out was written from the pieces as they are.\n");
    // The sizes are intact, so the forced output still has 5000 bytes.
    EXPECT_EQ(fs::file_size(folder / "out"), bytes.size());
    const CliRun chinese =
        runCli(folder, {"--lang", "cn", "--force", "join", "movie.avi.3h2", "o"});
    EXPECT_EQ(chinese.status, 1);
    EXPECT_EQ(chinese.err, "分块 movie.avi.3h1 与记录不符：文件已损坏。\n"
                           "分块 movie.avi.3h3 与记录不符：文件已损坏。\n"
                           "已按现有分块写出 o。\n");
    // --force before the command word and a start at .3h2 give the same output as the earlier
    // forced join.
    EXPECT_TRUE(ReadFile(folder / "o") == ReadFile(folder / "out"));
    // --no-record still removes the older record: a set beside a stale record would be refused.
    ASSERT_EQ(runCli(folder, {"--no-record", "split", "movie.avi", "2"}).status, 0);
    EXPECT_FALSE(fs::exists(folder / "movie.avi.3h.xxh128"));
    EXPECT_EQ(runCli(folder, {"join", "movie.avi.3h0", "back"}).status, 0);
    EXPECT_TRUE(ReadFile(folder / "back") == bytes);
}

TEST_F(CliTest, TwoSplitsOfOnePathAcrossAReplacementNeverJoinIntoAMix) {
    // The first split is stopped mid-way, the file is replaced by rename (an editor's save), a
    // second split runs to the end, then the first goes on: it gives way, and the set the second
    // one reported must still join into the new version.
    const std::string older = PatternBytes(8 << 20, 3), newer = PatternBytes(8 << 20, 4);
    WriteFile(folder / "movie.avi", older);
    // The first split runs in the background, so the test can stop and resume it.
    cli_testing::CliProcess first(folder, {"--quiet", "split", "movie.avi", "4"});
    // Waits up to 5000 × 1 ms for piece .3h100 to appear, the sign that the first split is partway
    // through, before stopping it.
    for (int i = 0; i < 5000 && !fs::exists(folder / "movie.avi.3h100"); ++i)
        ::usleep(1000);
    // SIGSTOP freezes the first split until SIGCONT, so the replacement and the whole second split
    // happen while it is frozen.
    first.signal(SIGSTOP);
    WriteFile(folder / "replacement", newer);
    fs::rename(folder / "replacement", folder / "movie.avi");
    const CliRun second = runCli(folder, {"split", "movie.avi", "4"});
    EXPECT_EQ(second.status, 0);
    first.signal(SIGCONT);
    const CliRun firstRun = first.finish();
    // Once resumed, the first split notices that the file changed, exits 1 and asks for a new
    // split.
    EXPECT_EQ(firstRun.status, 1);
    EXPECT_EQ(firstRun.err, "movie.avi changed while it was being split. Split it again.\n");

    // The pieces and record left behind must be the second split's: they join into the newer bytes
    // and verify cleanly.
    const CliRun join = runCli(folder, {"join", "movie.avi.3h0", "out"});
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(ReadFile(folder / "out") == newer);
    EXPECT_EQ(runCli(folder, {"verify", "movie.avi.3h0"}).status, 0);
}

// The parser is called directly: options may stand before, between or after the operands until a
// "--". An empty operand is accepted here and refused later.
TEST(CommandLine, OptionsStandAnywhereBeforeADoubleDash) {
    const struct {
        std::vector<std::string> arguments;
        std::string first, second;
        bool quiet, force;
        texts::Language language;
    } cases[] = {
        {{"--quiet", "--lang", "cn", "join", "-", ""},
         "-",
         "",
         true,
         false,
         texts::Language::Chinese},
        {{"join", "a", "--force", "b", "-q"}, "a", "b", true, true, texts::Language::English},
        {{"join", "--lang=cn", "a", "--", "--quiet"},
         "a",
         "--quiet",
         false,
         false,
         texts::Language::Chinese},
        {{"split", "--", "-a", "1"}, "-a", "1", false, false, texts::Language::English},
        {{"split", "--", "--", "1"}, "--", "1", false, false, texts::Language::English},
        {{"--", "split", "-q", "1"}, "-q", "1", false, false, texts::Language::English},
        {{"join", "a", "--", "--"}, "a", "--", false, false, texts::Language::English},
    };
    for (const auto& c : cases) {
        // ParseCommandLine returns ok, an error text and the parsed commandLine; ASSERT stops the
        // test at the first row that fails to parse.
        const auto parsed = cli::ParseCommandLine(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.commandLine.first, c.first);
        EXPECT_EQ(parsed.commandLine.second, c.second);
        EXPECT_EQ(parsed.commandLine.quiet, c.quiet);
        EXPECT_EQ(parsed.commandLine.force, c.force);
        EXPECT_EQ(parsed.commandLine.language, c.language);
    }
}

// Units are powers of 1024 and sizes below 1024 are shown in bytes. At zero seconds, rate and time
// left are omitted. For 512 of 2048 after 1 s: 25%, 512 bytes/s, and 1536 / 512 = 3 s gives
// "0:03".
TEST(ProgressLine, ShowsTheWindowsUnitsAndTheTimeLeft) {
    const struct {
        const texts::TextColumn& column;
        std::int64_t done, total;
        double seconds;
        std::string line;
    } cases[] = {
        {texts::English(), 0, 1000, 0, "  0%  0 bytes of 1,000 bytes"},
        {texts::English(), 512, 2048, 1, " 25%  512 bytes of 2.0 kB  512 bytes/s  0:03 left"},
        {texts::English(), 50 << 20, 200 << 20, 2,
         " 25%  50.0 MB of 200.0 MB  25.0 MB/s  0:06 left"},
        {texts::English(), std::int64_t{3} << 30, std::int64_t{6} << 30, 1.5,
         " 50%  3.0 GB of 6.0 GB  2.0 GB/s  0:02 left"},
        {texts::English(), 1 << 20, std::int64_t{10} << 30, 2,
         "  0%  1.0 MB of 10.0 GB  512.0 kB/s  5:41:18 left"},
        {texts::English(), 1023 << 20, 1023 << 20, 1,
         "100%  1,023.0 MB of 1,023.0 MB  1,023.0 MB/s  0:00 left"},
        {texts::Chinese(), 1000, 4096, 1,
         " 24%  已完成 1,000 字节，共 4.0 kB  速度 1,000 字节/秒  剩余时间 0:03"},
    };
    for (const auto& c : cases) {
        // Time left is rounded to whole seconds: 3 of 6 GB at 2 GB/s leaves 1.5 s, shown as
        // "0:02", and 3096 bytes at 1000 bytes/s, shown as "0:03". For 1 MB of 10 GB after 2 s,
        // 0.5 MB/s leaves 10239 / 0.5 = 20478 s, which is 5:41:18.
        EXPECT_EQ(cli::ProgressLine(c.column, c.done, c.total, c.seconds), c.line);
    }
}

} // namespace
