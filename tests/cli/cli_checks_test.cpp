// The command line's words for what the checks of a set find: an output that keeps what it is
// given, a record that lists more than its set, a record in use, a name too long for its pieces.

#include "cli_runner.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliRun;
using cli_testing::RunCli;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Each test gets its own fresh temporary folder.
class CliChecksTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(CliChecksTest, ADamagedSetIsNeverWrittenToStandardOutput) {
    // Split sizes are in KiB, as the piece counts in these tests show: 8092 bytes at 1 KiB make 8
    // pieces.
    const std::string bytes = PatternBytes(8 * 1024 - 100, 3);
    WriteFile(folder / "image", bytes);
    ASSERT_EQ(RunCli(folder, {"split", "image", "1"}).status, 0); // 8 pieces
    std::string piece = ReadFile(folder / "image.3h5");
    // One flipped bit keeps the piece's size but breaks its match with the record.
    piece[321] ^= 1;
    WriteFile(folder / "image.3h5", piece);
    const struct {
        const char* language;
        const char* message;
    } cases[] = {
        {"en", "Piece image.3h5 does not match the record of its set: the set is damaged.\n"},
        {"cn", "分块 image.3h5 与记录不符：文件已损坏。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const CliRun run =
            RunCli(folder, {"--lang", c.language, "join", "image.3h0", "/dev/stdout"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, ""); // not one byte of the damaged set
    }
}

TEST_F(CliChecksTest, NewRefusalsAreSaidInBothLanguages) {
    WriteFile(folder / "set", PatternBytes(3000));
    ASSERT_EQ(RunCli(folder, {"split", "set", "1"}).status, 0); // 3 pieces
    std::string longRecord;
    // The record names 1000 pieces while the split made only 3, so the first absent piece,
    // set.3h3, is reported.
    for (int i = 0; i < 1000; ++i)
        longRecord += std::string(32, 'a') + "  set.3h" + std::to_string(i) + "\n";
    WriteFile(folder / "set.3h.xxh128", longRecord + std::string(32, 'a') + "  set\n");
    // 250 bytes plus ".3h100" makes 256, one more than the 255 bytes a name may have on common
    // file systems.
    const std::string longName(250, 'n');
    WriteFile(folder / longName, PatternBytes(101)); // 101 pieces of one byte: "….3h100"
    WriteFile(folder / "thirty", PatternBytes(30 * 1024));
    ASSERT_EQ(RunCli(folder, {"split", "thirty", "1"}).status, 0);
    // The gap at piece 4 is followed by later pieces, so join reads the record's count of 30 to
    // report it.
    fs::remove(folder / "thirty.3h4");
    const struct {
        std::vector<std::string> arguments;
        std::string english, chinese;
    } cases[] = {
        {{"verify", "set.3h0"},
         "Piece set.3h3 is missing: the record lists more than 4 pieces.\n",
         "缺少分块 set.3h3：记录中的分块多于 4 个。\n"},
        // Pieces beyond the gap: the record is read as far as they go, and its count is said.
        {{"join", "thirty.3h0", "out"},
         "Piece thirty.3h4 is missing: the record lists 30 pieces.\n",
         "缺少分块 thirty.3h4：记录中共有 30 个分块。\n"},
        {{"split", longName, "0.0009765625"},
         "The name " + longName +
             " is too long for the file system: the names of its pieces do not fit. Give the "
             "file a shorter name.\n",
         "文件名 " + longName +
             " 对文件系统来说太长：分块的文件名无法保存。请改用较短的文件名。\n"},
    };
    for (const auto& c : cases) {
        // Every case runs in both languages, with nothing on standard output and exit status 1.
        for (const std::string language : {"en", "cn"}) {
            SCOPED_TRACE(c.arguments[0] + " " + language);
            std::vector<std::string> arguments{"--lang", language};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const CliRun run = RunCli(folder, arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, language == "en" ? c.english : c.chinese);
        }
    }
    // The refused split left no first piece behind.
    EXPECT_FALSE(fs::exists(folder / (longName + ".3h0")));
}

TEST_F(CliChecksTest, ARecordAnotherJoinHoldsIsSaidAsAPieceInUseIs) {
    WriteFile(folder / "set", PatternBytes(3000));
    ASSERT_EQ(RunCli(folder, {"split", "set", "1"}).status, 0);
    for (const char* held : {"set.3h2", "set.3h.xxh128"}) {
        SCOPED_TRACE(held);
        // O_CLOEXEC keeps the descriptor out of the child, so only this process holds the lock,
        // and closing it releases the lock.
        const int holder = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        const CliRun run = RunCli(folder, {"join", "set.3h0", "out"});
        ::close(holder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Cannot open a piece file!\n");
        // The refused join leaves no output file.
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

} // namespace
