// kerbolo-cli under interruption, competition and other users: real processes, real signals.

#include "cli_runner.h"
#include "mounts.h"
#include "temp_folder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliProcess;
using cli_testing::CliRun;
using cli_testing::RunCli;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// The uid passed as CliSetup::user; the runner also uses this number as the group.
constexpr uid_t Nobody = 65534;

// Each helper returns a default CliSetup with a single field changed, so a call site shows its one
// variation.
cli_testing::CliSetup asUser(uid_t user) {
    cli_testing::CliSetup setup;
    setup.user = user;
    return setup;
}
cli_testing::CliSetup standardOutputTo(const std::string& path) {
    cli_testing::CliSetup setup;
    setup.standardOutput = path;
    return setup;
}
cli_testing::CliSetup standardOutputClosed() {
    cli_testing::CliSetup setup;
    setup.closeStandardOutput = true;
    return setup;
}

// Polls every millisecond for up to 60 seconds. It returns false on timeout instead of failing, so
// each caller chooses ASSERT (stop here) or EXPECT (carry on).
bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Entries in the folder and below: pieces that wait in a split's own hidden folder count too.
std::size_t entries(const TempFolder& folder) {
    // The recursive iterator visits every file and folder below, hidden ones included, walking the
    // whole tree on each call; polled in a loop, it measures how far a split has got.
    return static_cast<std::size_t>(
        std::distance(fs::recursive_directory_iterator(folder.path()), {}));
}

// Bytes in the unnamed file a running join writes into (0 before it has one).
std::uintmax_t unnamedOutputSize(pid_t pid) {
    std::error_code error;
    // The error_code overload: once the process has exited, its /proc folder is gone, the loop
    // sees no entries and the function returns 0 instead of throwing.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        struct stat st {};
        // A link target containing (deleted) marks a file with no name. stat on the /proc fd entry
        // follows it to that file, so st_size is how far the join has written. The first such
        // descriptor decides.
        if (target.find("(deleted)") != std::string::npos && ::stat(fd.path().c_str(), &st) == 0)
            return static_cast<std::uintmax_t>(st.st_size);
    }
    return 0;
}

// A large sparse source with small pieces: slow enough to be caught mid-way.
class InterruptedCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(folder / "big", "");
        // truncate makes a 256 MiB sparse file of zeros without writing them: setup stays quick
        // while a split into small pieces still takes long.
        ASSERT_EQ(::truncate((folder / "big").c_str(), std::int64_t{256} << 20), 0);
    }
    // Starts a split into small pieces, waits until more than 200 entries exist, then sends the
    // signal without waiting for it to arrive. The EXPECT lets the signal go out even after a
    // timeout. The caller's finish reaps the process; if finish is never called, the destructor
    // kills it.
    std::unique_ptr<CliProcess> splitCaughtMidWay(int signal) {
        auto split =
            std::make_unique<CliProcess>(folder, std::vector<std::string>{"split", "big", "4"});
        EXPECT_TRUE(waitUntil([&] { return entries(folder) > 200; }));
        split->signal(signal);
        return split;
    }
    TempFolder folder;
};

TEST_F(InterruptedCliTest, ASignalCancelsTheSplitAndLeavesNoPieces) {
    ASSERT_EQ(RunCli(folder, {"split", "big", "100000"}).status, 0); // an older set: 3 pieces
    // Statuses are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143, SIGHUP 1
    // gives 129. The last case sends SIGINT a second time while the clean-up runs.
    const struct {
        int signal;
        int status;
        bool twice;
    } cases[] = {
        {SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGHUP, 129, false}, {SIGINT, 130, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.twice ? " twice" : ""));
        const auto split = splitCaughtMidWay(c.signal);
        if (c.twice)
            split->signal(c.signal); // a second signal must not cut the clean-up short
        const CliRun run = split->finish();
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "Cancelled.\n");
        EXPECT_EQ(run.out, "");
        // The older set is as it was: complete, and it still joins into the file.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"big", "big.3h.xxh128", "big.3h0",
                                                            "big.3h1", "big.3h2"}));
        EXPECT_EQ(RunCli(folder, {"verify", "big.3h0"}).status, 0);
    }
}

TEST_F(InterruptedCliTest, AKilledSplitLeavesNoWrongSetAndTheNextSplitClearsUp) {
    // Without an earlier set, the pieces written have no entry point; with one, that set stays
    // as it was and still joins into the file.
    for (const bool earlierSet : {false, true}) {
        SCOPED_TRACE(earlierSet ? "earlier set" : "no earlier set");
        // Everything but the source is removed at the start of each case, so the first case's
        // leftovers never become the second case's earlier set.
        for (const auto& name : folder.names())
            if (name != "big")
                fs::remove_all(folder / name);
        if (earlierSet) {
            ASSERT_EQ(RunCli(folder, {"split", "big", "100000"}).status, 0);
        }
        // SIGKILL cannot be handled, so no clean-up runs: the status is -1 and the entry count
        // shows that the written pieces remain.
        EXPECT_EQ(splitCaughtMidWay(SIGKILL)->finish().status, -1);
        EXPECT_GT(entries(folder), 200u);
        const CliRun join = RunCli(folder, {"join", "big.3h0", "out"});
        // Without the earlier set the join fails with File not exist!. With it, the join succeeds,
        // and the output is compared with the source by size only.
        EXPECT_EQ(join.status, earlierSet ? 0 : 1);
        EXPECT_EQ(join.err, earlierSet ? "" : "File not exist!\n");
        if (earlierSet) {
            EXPECT_TRUE(fs::file_size(folder / "out") == fs::file_size(folder / "big"));
        }
        fs::remove(folder / "out");

        // What the killed split left is removed by the next split of that file.
        ASSERT_EQ(RunCli(folder, {"split", "big", "100000"}).status, 0);
        // After the next split the folder holds exactly the source, its record and three pieces:
        // nothing of the killed split, visible or hidden, remains.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"big", "big.3h.xxh128", "big.3h0",
                                                            "big.3h1", "big.3h2"}));
    }
}

TEST_F(InterruptedCliTest, AnInterruptedJoinLeavesTheOldOutputAndNoDebris) {
    // Small pieces make the join long enough to be caught while it writes.
    ASSERT_EQ(RunCli(folder, {"split", "big", "64"}).status, 0);
    WriteFile(folder / "out", "previous output");
    const auto before = folder.names();
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        CliProcess join(folder, {"join", "big.3h0", "out"});
        // Waits until the unnamed output holds more than 4 MiB (4u << 20), so the signal lands
        // while writing is under way and not before the output exists.
        EXPECT_TRUE(waitUntil([&] { return unnamedOutputSize(join.pid()) > (4u << 20); }));
        join.signal(c.signal);
        const CliRun run = join.finish();
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.signal == SIGKILL ? "" : "Cancelled.\n");
        // The listing matches the one taken before the joins, so none of the four cases left a
        // named file behind.
        EXPECT_EQ(folder.names(), before);
        EXPECT_EQ(ReadFile(folder / "out"), "previous output");
    }
}

TEST_F(InterruptedCliTest, ASecondSplitOrAJoinWhileASplitRunsIsRefused) {
    // The sparse source is overwritten with 16 MiB of pattern bytes, so the final join is checked
    // against real contents.
    WriteFile(folder / "big", testing_support::PatternBytes(16 << 20));
    CliProcess first(folder, {"split", "big", "1"});
    ASSERT_TRUE(waitUntil([&] { return entries(folder) > 200; }));
    // SIGSTOP cannot be caught: the first split stays frozen mid-way, so both refusals below
    // happen while it still holds the file.
    first.signal(SIGSTOP);

    const CliRun second = RunCli(folder, {"split", "big", "2"});
    EXPECT_EQ(second.status, 1);
    // A second split of the same file is refused with Open file error!, and the join finds no set
    // to join.
    EXPECT_EQ(second.err, "Open file error!\n");
    const CliRun join = RunCli(folder, {"join", "big.3h0", "out"});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err, "File not exist!\n");

    // SIGCONT resumes the stopped split. It must still finish with status 0, and its set must join
    // into the source's bytes.
    first.signal(SIGCONT);
    const CliRun done = first.finish();
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, "Success!\n");
    EXPECT_EQ(RunCli(folder, {"join", "big.3h0", "out"}).status, 0);
    EXPECT_TRUE(ReadFile(folder / "out") == ReadFile(folder / "big"));
}

class CliOutputTest : public ::testing::Test {
protected:
    // The force test expects 2048 bytes for a piece, so these 5000 bytes give pieces .3h0 to .3h2
    // (2048, 2048 and 904).
    void SetUp() override {
        WriteFile(folder / "movie.avi", bytes);
        ASSERT_EQ(RunCli(folder, {"split", "movie.avi", "2"}).status, 0);
    }
    TempFolder folder;
    TempFolder elsewhere;
    const std::string bytes = testing_support::PatternBytes(5000);
};

TEST_F(CliOutputTest, AJoinIntoStandardOutputKeepsTheMessageOutOfTheData) {
    const std::string data = elsewhere / "data";
    // With /dev/stdout as the output name the data goes into the file given as the child's
    // standard output, and the success message moves to standard error.
    const CliRun run =
        RunCli(folder, {"join", "movie.avi.3h0", "/dev/stdout"}, standardOutputTo(data));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Success!\n");
    EXPECT_TRUE(ReadFile(data) == bytes);
    // /dev/stdout must still be a symbolic link afterwards: the join wrote through it and did not
    // replace it.
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

TEST_F(CliOutputTest, StandardOutputIsWrittenWhereItStands) {
    // `{ echo HEADER; kerbolo-cli join x.3h0 /dev/stdout; } >> log` keeps what the log held.
    const std::string log = elsewhere / "log";
    WriteFile(log, "HEADER\n");
    // With O_APPEND on the inherited descriptor each join adds to the log, so after all five
    // spellings the log holds HEADER followed by five copies of the bytes.
    cli_testing::CliSetup appending = standardOutputTo(log);
    appending.appendToStandardOutput = true;
    // Each spelling reaches descriptor 1: through /dev, /proc/self, a dot component,
    // /proc/thread-self and doubled slashes.
    const char* spellings[] = {"/dev/stdout", "/proc/self/fd/1", "/dev/./fd/1",
                               "/proc/thread-self/fd/1", "//proc/self/fd//1"};
    for (const char* name : spellings) {
        SCOPED_TRACE(name);
        const CliRun run = RunCli(folder, {"join", "movie.avi.3h0", name}, appending);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "Success!\n");
    }
    std::string expected = "HEADER\n";
    for (std::size_t i = 0; i < std::size(spellings); ++i)
        expected += bytes;
    EXPECT_TRUE(ReadFile(log) == expected);
    // A number no descriptor can have names nothing; it must not bring the program down.
    const CliRun huge = RunCli(folder, {"join", "movie.avi.3h0", "/dev/fd/99999999999"});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, "Cannot write the output file!\n");
}

TEST_F(CliOutputTest, AFileSizeLimitFailsTheSplitCleanly) {
    // A piece of 300 is 307200 bytes at the 1024 bytes per unit that the force test implies, more
    // than the 200000-byte RLIMIT_FSIZE, so the first piece's write fails.
    WriteFile(folder / "large", testing_support::PatternBytes(500000));
    cli_testing::CliSetup limited;
    limited.fileSizeLimit = 200000;
    const auto before = folder.names();
    const CliRun run = RunCli(folder, {"split", "large", "300"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Cannot write a piece file!\n");
    // The folder is as it was before, so no partial piece is left.
    EXPECT_EQ(folder.names(), before);
}

TEST_F(CliOutputTest, ASignalStopsAJoinThatWaitsForAPipe) {
    const std::string fifo = elsewhere / "fifo";
    // A FIFO as the output: opening it for writing blocks until a reader opens it, and writes
    // block once its buffer is full.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    WriteFile(folder / "large", testing_support::PatternBytes(4 << 20));
    ASSERT_EQ(RunCli(folder, {"split", "large", "1024"}).status, 0);
    const struct {
        const char* name;
        bool reader; // a reader that never reads: the pipe fills and the write waits
        int signal, status;
    } cases[] = {{"no reader yet", false, SIGINT, 130}, {"a stalled reader", true, SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // O_NONBLOCK lets the test open the reading end without waiting for a writer. Nothing is
        // ever read, so the 4 MiB join fills the pipe.
        const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        CliProcess join(folder, {"join", "large.3h0", fifo});
        // Half a second for the join to become blocked in its open or in its write before the
        // signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        join.signal(c.signal);
        const CliRun run = join.finish();
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "Cancelled.\n");
        // The reader is closed only after the join has been reaped, so the pipe keeps a reader
        // until the join is gone.
        if (reader >= 0)
            ::close(reader);
    }
}

TEST_F(CliOutputTest, AMessageThatCannotBeWrittenFails) {
    // Every write to /dev/full fails, so the Success! message cannot be written and the status is
    // 1, yet the joined file is complete.
    const CliRun full =
        RunCli(folder, {"join", "movie.avi.3h0", "copy"}, standardOutputTo("/dev/full"));
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(ReadFile(folder / "copy") == bytes);

    // A split of 1 makes five pieces of this file (four of 1024 bytes and one of 904), read back
    // below.
    const CliRun closed = RunCli(folder, {"split", "movie.avi", "1"}, standardOutputClosed());
    EXPECT_EQ(closed.status, 1);
    // The message went nowhere, not into a piece that took the closed stream's number.
    std::string joined;
    for (int i = 0; i < 5; ++i)
        joined += ReadFile(folder / ("movie.avi.3h" + std::to_string(i)));
    EXPECT_TRUE(joined == bytes);
}

TEST_F(CliOutputTest, ForceJoinsABrokenSetAsItStands) {
    fs::remove(folder / "movie.avi.3h.xxh128"); // a set without a record, as older ones are
    fs::remove(folder / "movie.avi.3h1");
    // Piece 1 is replaced by 5 bytes. Without a record, the size check against the expected 2048
    // bytes refuses the join.
    WriteFile(folder / "movie.avi.3h1", "short");
    const CliRun refused = RunCli(folder, {"join", "movie.avi.3h0", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Piece movie.avi.3h1 has 5 bytes, but 2048 were expected: the set is damaged.\n");
    // With piece 1 removed and piece 2 still present there is a gap, reported in Chinese under
    // --lang cn, and out is not created.
    fs::remove(folder / "movie.avi.3h1");
    const CliRun incomplete = RunCli(folder, {"--lang", "cn", "join", "movie.avi.3h0", "out"});
    EXPECT_EQ(incomplete.status, 1);
    EXPECT_EQ(incomplete.err, "缺少分块 movie.avi.3h1，但其后的分块存在：文件不完整。\n");
    EXPECT_FALSE(fs::exists(folder / "out"));

    // --force joins what stands: piece 0, up to the missing piece 1, which gives the first 2048
    // bytes.
    const CliRun forced = RunCli(folder, {"--force", "join", "movie.avi.3h0", "out"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(ReadFile(folder / "out") == bytes.substr(0, 2048));
}

TEST(CliCodeSetTest, AUtf8NameOfOddLengthKeepsItsChainUnderAGbkLocale) {
    TempFolder locales;
    const cli_testing::CliSetup gbk = cli_testing::GbkLocale(locales);
    // A failing localedef fails this test instead of skipping it.
    ASSERT_FALSE(gbk.environment.empty()) << "localedef could not compile zh_CN.GBK";

    TempFolder folder;
    const std::string name = "\xE4\xB8\xAD"; // 中 in UTF-8: three bytes of GBK's lead range
    const std::string bytes = testing_support::PatternBytes(5000);
    WriteFile(folder / name, bytes);
    ASSERT_EQ(RunCli(folder, {"split", name, "2"}, gbk).status, 0);
    const CliRun join = RunCli(folder, {"join", name + ".3h0", "out"}, gbk);
    EXPECT_EQ(join.status, 0);
    EXPECT_TRUE(ReadFile(folder / "out") == bytes);
}

TEST(CliStickyFolderTest, AnotherUsersWritableFileInAStickyFolderIsCopiedOverWhenComplete) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // There the rename onto root's file is refused to other users; writing it is not: the joined
    // bytes are copied over it once complete.
    TempFolder pieces, sticky;
    fs::permissions(pieces.path(), fs::perms::all);
    // Anyone may write the folder, but the sticky bit stops other users from renaming over or
    // removing root's files in it.
    fs::permissions(sticky.path(), fs::perms::all | fs::perms::sticky_bit);
    WriteFile(pieces / "x", "the joined bytes");
    ASSERT_EQ(RunCli(pieces, {"split", "x", "0.01"}).status, 0);
    WriteFile(sticky / "shared", "old");
    // Read and write for everyone: nobody may write the file although root owns it.
    fs::permissions(sticky / "shared", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write);
    const CliRun run = RunCli(pieces, {"join", "x.3h0", sticky / "shared"}, asUser(65534));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(sticky / "shared"), "the joined bytes");
    // Only shared remains, so no temporary was left in the folder.
    EXPECT_EQ(sticky.names(), std::vector<std::string>{"shared"});
}

// Another user's files: what the machine refuses that user is refused, never worked around.
class OtherUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        // perms::all makes the folder writable by anyone, so any refusal below comes from the mode
        // of the output file itself.
        fs::permissions(folder.path(), fs::perms::all);
    }
    TempFolder folder;
};

TEST_F(OtherUserTest, AnotherUsersReadOnlyOutputIsNotReplaced) {
    WriteFile(folder / "x", "pieces anyone may read");
    ASSERT_EQ(RunCli(folder, {"split", "x", "0.01"}).status, 0);
    WriteFile(folder / "theirs", "root's file");
    // Mode 0644: nobody may read the file but not write it, so the join must fail and leave it
    // unchanged.
    fs::permissions(folder / "theirs", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    const CliRun run = RunCli(folder, {"join", "x.3h0", "theirs"}, asUser(Nobody));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Cannot write the output file!\n");
    EXPECT_EQ(ReadFile(folder / "theirs"), "root's file");
}

TEST_F(OtherUserTest, AWritableOutputInAFolderTheUserMayNotWriteIsCopiedOverWhenComplete) {
    TempFolder pieces;
    fs::permissions(pieces.path(), fs::perms::all);
    WriteFile(pieces / "x", "the joined bytes");
    ASSERT_EQ(RunCli(pieces, {"split", "x", "0.01"}).status, 0);
    // Mode 0755 on the folder: nobody can neither add nor rename entries there, yet may write
    // shared (0666), so the joined bytes are copied into it.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    WriteFile(folder / "shared", "old");
    fs::permissions(folder / "shared", fs::perms::all & ~fs::perms::owner_exec &
                                           ~fs::perms::group_exec & ~fs::perms::others_exec);
    const CliRun run = RunCli(pieces, {"join", "x.3h0", folder / "shared"}, asUser(Nobody));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(folder / "shared"), "the joined bytes");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"shared"});
}

TEST_F(OtherUserTest, AnOlderPieceThatCannotBeRemovedIsReportedWhereAJoinWouldAppendIt) {
    // In a sticky folder a user may add files but not remove another user's. The new set is
    // pieces 0 to 3: root's piece 4 would continue its chain, piece 9 lies beyond a gap.
    fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
    WriteFile(folder / "movie.avi", "mine");
    // movie.avi is given to nobody so that the split, running as nobody, may read it; the stale
    // pieces written below by the test stay root's.
    ASSERT_EQ(::chown((folder / "movie.avi").c_str(), Nobody, Nobody), 0);
    const struct {
        const char* stale;
        const char* language;
        int status;
        const char* err;
        const char* out;
    } cases[] = {
        {"movie.avi.3h4", "en", 1,
         "The pieces were written, but the older piece movie.avi.3h4 could not be removed: a "
         "join would append it.\n",
         ""},
        {"movie.avi.3h4", "cn", 1,
         "分块已写入，但旧分块 movie.avi.3h4 无法删除：合并时会被附加。\n", ""},
        {"movie.avi.3h9", "en", 0, "", "Success!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stale) + " " + c.language);
        // Written by root in a sticky folder, so nobody cannot remove it.
        WriteFile(folder / c.stale, "root's older piece");
        const CliRun run =
            RunCli(folder, {"--lang", c.language, "split", "movie.avi", "0.001"}, asUser(Nobody));
        // Piece 4 directly follows piece 3 and is reported with status 1. Piece 9 lies beyond a
        // gap and is left without complaint, and the split succeeds.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(ReadFile(folder / "movie.avi.3h0"), "m");
        EXPECT_EQ(ReadFile(folder / "movie.avi.3h3"), "e");
        EXPECT_TRUE(fs::exists(folder / c.stale));
        fs::remove(folder / c.stale);
    }
}

// A split killed in the middle of its placement, on a disk that is then read-only: kerbolo-cli
// says where the earlier set waits, in either language, and puts it back once it can.
TEST(CliPlacementTest, AnEarlierSetThatCannotBePutBackYetIsNamedThenPutBack) {
    TempFolder folder, place;
    // A 4 MiB tmpfs that can later be remounted read-only. Without permission to mount, the test
    // is skipped.
    auto disk = testing_support::Mount::Tmpfs(place.path().string(), "size=4m");
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const std::string source = place / "movie.avi";
    const std::string earlier = testing_support::PatternBytes(5000, 1);
    WriteFile(source, earlier);
    ASSERT_EQ(RunCli(folder, {"split", source, "1"}).status, 0);
    // The source changes after the first split, so the split run next places a different, larger
    // set.
    WriteFile(source, testing_support::PatternBytes(9000, 2));
    // Killed after its journal and its first three steps aside.
    const std::string child = std::string(SPLIT_UNTIL_KILLED) + " '" + source + "' 1 4";
    ASSERT_NE(std::system(child.c_str()), 0);
    // Read-only from here, so nothing can be moved back until the remount at the end.
    ASSERT_TRUE(disk.remount(true));
    std::string aside;
    // The moved-aside folder is found by its .kerbolo- prefix. If several match, the last one
    // listed is kept.
    for (const auto& entry : fs::directory_iterator(place.path()))
        if (entry.path().filename().string().rfind(".kerbolo-", 0) == 0)
            aside = entry.path().filename().string();
    ASSERT_FALSE(aside.empty());
    const struct {
        std::vector<std::string> command;
        std::string message;
    } cases[] = {
        {{"verify", source + ".3h0"},
         "The earlier pieces of movie.avi were moved aside into the folder " + aside +
             " beside them and cannot be put back now; the next split, join or verify of "
             "movie.avi puts them back.\n"},
        {{"--lang", "cn", "join", source + ".3h0", folder / "out"},
         "movie.avi 原有的分块已移到旁边的文件夹 " + aside +
             " 中，现在无法放回；下次分割、合并或校验 movie.avi 时会放回原处。\n"},
        {{"split", source, "1"},
         "The earlier pieces of movie.avi were moved aside into the folder " + aside +
             " beside them and cannot be put back now; the next split, join or verify of "
             "movie.avi puts them back.\n"},
    };
    for (const auto& c : cases) {
        cli_testing::CliSetup setup;
        // The child's setenv calls run after the runner's LC_ALL=C, so this value is the one in
        // effect.
        setup.environment = {{"LC_ALL", "C.UTF-8"}};
        const CliRun run = RunCli(folder, c.command, setup);
        // Each command (verify, join in Chinese, split) fails with status 1 and names the same
        // aside folder, and none of them creates out.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
    ASSERT_TRUE(disk.remount(false));
    // Once the disk is writable again, the next join puts the earlier set back and joins it: the
    // output is the first 5000 bytes, not the later 9000.
    const CliRun join = RunCli(folder, {"join", source + ".3h0", folder / "out"});
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(ReadFile(folder / "out") == earlier);
    EXPECT_FALSE(fs::exists(place / aside));
}

} // namespace
