#include "cli/command_line.h"
#include "cli_runner.h"
#include "temp_folder.h"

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

CliRun runCli(const TempFolder& folder, const std::vector<std::string>& arguments,
              const Environment& environment = {}) {
    return cli_testing::RunCli(folder, arguments, {environment});
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(folder / "movie.avi", bytes); }
    TempFolder folder;
    const std::string bytes = PatternBytes(5000);
};

TEST_F(CliTest, SplitsAndJoinsWithOneLineOnStandardOutput) {
    const CliRun split = runCli(folder, {"split", "movie.avi", "2"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "Success!\n");
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"movie.avi", "movie.avi.3h0",
                                                        "movie.avi.3h1", "movie.avi.3h2"}));

    const CliRun join = runCli(folder, {"--lang", "cn", "join", "movie.avi.3h0", "back.avi"});
    EXPECT_EQ(join.status, 0);
    EXPECT_EQ(join.out, "合并成功!\n");
    EXPECT_EQ(join.err, "");
    EXPECT_TRUE(ReadFile(folder / "back.avi") == bytes);
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun run = runCli(folder, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"movie.avi"});
}

TEST_F(CliTest, ArgumentsAfterTheCommandAreTakenLiterally) {
    WriteFile(folder / "-dash", "leading dash is part of the name");
    const CliRun run = runCli(folder, {"split", "-dash", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::exists(folder / "-dash.3h0"));
}

TEST_F(CliTest, TheLocaleDecidesTheDecimalSeparator) {
    // A German locale compiled for this test alone (LOCPATH), whatever the machine has.
    TempFolder locales;
    const std::string compile =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    const Environment german{{"LOCPATH", locales.path().string()}, {"LC_ALL", "de_DE.UTF-8"}};

    const CliRun comma = runCli(folder, {"split", "movie.avi", "1,5"}, german);
    EXPECT_EQ(comma.status, 0);
    EXPECT_EQ(comma.out, "Success!\n");
    EXPECT_EQ(fs::file_size(folder / "movie.avi.3h0"), 1536u);

    const CliRun point = runCli(folder, {"split", "movie.avi", "1.5"}, german);
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "'1.5' is not a valid floating point value.\n");
}

TEST_F(CliTest, WrongUsageExitsWithTwoAndTheUsage) {
    const std::vector<std::string> cases[] = {
        {},
        {"split", "movie.avi"},
        {"join", "a", "b", "c"},
        {"--lang", "fr", "split", "a", "b"},
        {"--bogus", "split", "a", "b"},
        {"cut", "a", "b"},
        {"--lang"},
    };
    for (const auto& arguments : cases) {
        const CliRun run = runCli(folder, arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: kerbolo-cli"), std::string::npos);
    }
}

TEST_F(CliTest, HelpAndVersion) {
    const CliRun help = runCli(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, cli::UsageText);
    const CliRun version = runCli(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kerbolo-cli ") + KERBOLO_VERSION + "\n");
}

TEST(CommandLine, OptionsStandBeforeTheCommandWord) {
    const auto parsed = cli::ParseCommandLine({"--quiet", "--lang", "cn", "join", "--quiet", ""});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.commandLine.command, cli::Command::Join);
    EXPECT_TRUE(parsed.commandLine.quiet);
    EXPECT_EQ(parsed.commandLine.language, texts::Language::Chinese);
    EXPECT_EQ(parsed.commandLine.first, "--quiet");
    EXPECT_EQ(parsed.commandLine.second, "");
}

} // namespace
