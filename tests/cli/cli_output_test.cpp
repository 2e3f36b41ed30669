// kerbolo-cli's join output when things go wrong: too few descriptors, another owner's file,
// signals and kills in the middle (hard links, bind mounts, exFAT), a second copy of the program
// on the same output.

#include "cli_runner.h"
#include "mounts.h"
#include "temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliProcess;
using cli_testing::CliRun;
using cli_testing::CliSetup;
using cli_testing::RunCli;
using testing_support::Mount;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

using Clock = std::chrono::steady_clock;

// The temporaries a join names beside its output.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".kerbolo-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The state letter of a process in /proc (R, S, D, T, ...).
char stateOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

TEST(CliOpenFileLimitTest, TooFewDescriptorsFailTheJoinAndNeverTouchTheOldOutput) {
    TempFolder folder;
    const std::string bytes = PatternBytes(3 << 20);
    WriteFile(folder / "src", bytes);
    ASSERT_EQ(RunCli(folder, {"split", "src", "1024"}).status, 0);
    const auto before = [&] {
        WriteFile(folder / "out", "previous output");
        return folder.names();
    };
    // 0, 1 and 2 are taken: 4 leaves one for the old output, 5 one more for the new file, ...
    const struct {
        long limit;
        int status;
        const char* message;
    } cases[] = {
        {4, 1, "Cannot write the output file!\n"},
        {5, 1, "Cannot open a piece file!\n"},
        {8, 0, "Success!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto names = before();
        CliSetup limited;
        limited.openFileLimit = c.limit;
        const CliRun run = RunCli(folder, {"join", "src.3h0", "out"}, limited);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.status == 0 ? run.out : run.err, c.message);
        EXPECT_TRUE(ReadFile(folder / "out") == (c.status == 0 ? bytes : "previous output"));
        EXPECT_EQ(folder.names(), names);
    }
}

TEST(CliOtherOwnerTest, AnotherUsersFileIsReplacedOnlyOnceTheJoinedFileIsComplete) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // The user may write root's file and add files to its folder, but a new file cannot be
    // given root as owner: the joined bytes are copied over the old file once complete.
    TempFolder pieces, folder;
    fs::permissions(pieces.path(), fs::perms::all);
    fs::permissions(folder.path(), fs::perms::all);
    const std::string bytes = PatternBytes(300000);
    WriteFile(pieces / "x", bytes);
    ASSERT_EQ(RunCli(pieces, {"split", "x", "100"}).status, 0);
    const struct {
        const char* name;
        long fileSizeLimit;
        int status;
    } cases[] = {{"a write that fails", 200000, 1}, {"a join that finishes", -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "shared", "root's old file");
        fs::permissions(folder / "shared",
                        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec));
        CliSetup setup;
        setup.user = 65534;
        setup.fileSizeLimit = c.fileSizeLimit;
        const CliRun run = RunCli(pieces, {"join", "x.3h0", folder / "shared"}, setup);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(ReadFile(folder / "shared") == (c.status == 0 ? bytes : "root's old file"));
        struct stat st {};
        ::stat((folder / "shared").c_str(), &st);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"shared"});
    }
}

// A large sparse set, so a join takes long enough to be caught at a random moment.
class RandomInterruptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(pieces / "big", "");
        ASSERT_EQ(::truncate((pieces / "big").c_str(), Size), 0);
        ASSERT_EQ(RunCli(pieces, {"split", "big", "64"}).status, 0);
    }
    // Up to `rounds` joins into `output`, each sent `signal` at a random moment once it writes
    // its new file; `check` looks at what each left. Bounded in time as well as in count.
    void interruptRepeatedly(const std::string& output, int signal, int rounds,
                             const std::function<void(const CliRun&)>& check) {
        std::mt19937 random(std::random_device{}());
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (int round = 0; round < rounds && Clock::now() < deadline; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            CliProcess join(pieces, {"join", "big.3h0", output});
            waitFor([&] { return holdsUnnamedFile(join.pid()); }, std::chrono::seconds(30));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 10)(random)));
            join.signal(signal);
            check(join.finish());
        }
    }
    // The process has a file open that has no name (the join's new output, before it is placed).
    static bool holdsUnnamedFile(pid_t pid) {
        std::error_code error;
        for (const auto& fd :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            const std::string target = fs::read_symlink(fd.path(), error).string();
            if (target.find("(deleted)") != std::string::npos)
                return true;
        }
        return false;
    }
    static constexpr std::uintmax_t Size = std::uintmax_t{64} << 20;
    TempFolder pieces, folder;
    const std::string old = "previous output";
};

TEST_F(RandomInterruptionTest, AHardLinkedOutputIsReplacedWholeOrNotAtAll) {
    const std::string out = folder / "out", other = folder / "other name";
    WriteFile(out, old);
    fs::create_hard_link(out, other);
    int cancelled = 0, finished = 0;
    interruptRepeatedly(out, SIGINT, 12, [&](const CliRun& run) {
        // The other name is another file once the join is done, and never written.
        EXPECT_EQ(ReadFile(other), old);
        // A signal before the program took its handlers ends it as the signal does (-1).
        if (run.status == 0) {
            ++finished;
            EXPECT_EQ(sizeOf(out), Size);
        } else {
            cancelled += run.status == 130;
            EXPECT_TRUE(run.status == 130 || run.status == -1) << run.status;
            EXPECT_EQ(run.err, run.status == 130 ? "Cancelled.\n" : "");
            EXPECT_TRUE(sizeOf(out) == old.size() || sizeOf(out) == Size);
        }
        EXPECT_TRUE(temporariesIn(folder.path().string()).empty());
        // The next round starts from the old, linked output again.
        fs::remove(out);
        fs::create_hard_link(other, out);
    });
    EXPECT_GT(cancelled, 0) << "no SIGINT reached a join under way (" << finished << " finished)";
}

TEST_F(RandomInterruptionTest, AKillDuringTheCopyOverABindMountedOutputKeepsTheJoinedFile) {
    const std::string source = folder / "source", out = folder / "out";
    WriteFile(source, old);
    WriteFile(out, "");
    Mount bound = Mount::Bind(source, out);
    if (!bound.ok())
        GTEST_SKIP() << "bind mounts are not permitted here: " << bound.why();
    // Each kill falls in the copy over the old file: once a new temporary name has appeared.
    std::mt19937 random(std::random_device{}());
    int killed = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 8 && Clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFile(out, old); // through the mount: the old file to replace again
        const auto before = temporariesIn(folder.path().string());
        CliProcess join(pieces, {"join", "big.3h0", out});
        waitFor(
            [&] {
                for (const auto& name : temporariesIn(folder.path().string()))
                    if (std::find(before.begin(), before.end(), name) == before.end())
                        return true;
                return false;
            },
            std::chrono::seconds(30));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 20)(random)));
        join.signal(SIGKILL);
        killed += join.finish().status == -1;
        // At most one temporary: each join removed the one its killed predecessor left.
        const auto left = temporariesIn(folder.path().string());
        EXPECT_LE(left.size(), 1u);
        // Written from the start onwards: the full length means the copy was complete.
        const std::uintmax_t now = sizeOf(out);
        const bool oldOrWhole = now == Size || (now == old.size() && ReadFile(out) == old);
        // Where the old file was partly overwritten, the complete joined file is kept.
        if (!oldOrWhole) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(sizeOf(left.front()), Size);
        }
    }
    EXPECT_GT(killed, 1);
    WriteFile(out, old);
    EXPECT_EQ(RunCli(pieces, {"join", "big.3h0", out}).status, 0);
    EXPECT_EQ(sizeOf(source), Size);
    EXPECT_TRUE(temporariesIn(folder.path().string()).empty());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out", "source"}));
}

// An exFAT image through FUSE: no unnamed files there, so the join's temporary has a name.
class ExfatTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(mountFolder / "m");
        disk = std::make_unique<Mount>(Mount::Exfat(mountFolder / "image", root, 128));
        if (!disk->ok())
            GTEST_SKIP() << "no exFAT here: " << disk->why();
        for (int i = 0; i < 32; ++i)
            joined += PatternBytes(1 << 20, static_cast<unsigned>(i));
        WriteFile(pieces / "src", joined);
        ASSERT_EQ(RunCli(pieces, {"split", "src", "1024"}).status, 0);
    }
    void TearDown() override { disk.reset(); }

    TempFolder pieces, mountFolder;
    const std::string root = mountFolder / "m";
    std::unique_ptr<Mount> disk;
    std::string joined;
    const std::string old = "previous output";
};

TEST_F(ExfatTest, AKilledJoinsLeftoverIsRemovedByTheNextJoinOntoThatOutput) {
    const std::string out = root + "/out";
    const auto start = Clock::now();
    ASSERT_EQ(RunCli(pieces, {"join", "src.3h0", out}).status, 0);
    const auto span = Clock::now() - start;
    std::mt19937 random(std::random_device{}());
    int leftovers = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 20 && Clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFile(out, old);
        CliProcess join(pieces, {"join", "src.3h0", out});
        std::this_thread::sleep_for(
            std::uniform_int_distribution<long>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(span).count())(random) *
            std::chrono::microseconds(1));
        join.signal(SIGKILL);
        join.finish();
        const auto left = temporariesIn(root);
        EXPECT_LE(left.size(), 1u); // the predecessor's was removed
        leftovers += static_cast<int>(left.size());
        const std::string now = ReadFile(out);
        EXPECT_TRUE(now == old || now == joined);
    }
    const CliRun last = RunCli(pieces, {"join", "src.3h0", out});
    EXPECT_EQ(last.status, 0);
    EXPECT_TRUE(ReadFile(out) == joined);
    EXPECT_TRUE(temporariesIn(root).empty());
    // Kills that left nothing prove nothing about the clean-up.
    EXPECT_GT(leftovers, 0) << "no kill fell while a temporary existed";
}

TEST_F(ExfatTest, AKilledSplitNeverLeavesASetThatJoinsIntoAWrongFile) {
    // exFAT has no unnamed files: the entry point and the record still wait in the split's own
    // folder and are named last, and an earlier set stays whole until the new one is placed.
    const std::string source = root + "/f";
    fs::copy_file(pieces / "src", source);
    TempFolder here; // the CLI runs in a folder of its own; the set lies on the exFAT disk
    const auto start = Clock::now();
    ASSERT_EQ(RunCli(here, {"split", source, "64"}).status, 0);
    const auto span = Clock::now() - start;
    std::mt19937 random(std::random_device{}());
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    int rounds = 0, earlierKept = 0;
    for (; rounds < 25 && Clock::now() < deadline; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        CliProcess split(here, {"split", source, rounds % 2 ? "64" : "48"});
        std::this_thread::sleep_for(
            std::uniform_int_distribution<long>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(span).count())(random) *
            std::chrono::microseconds(1));
        split.signal(SIGKILL);
        split.finish();
        const CliRun join = RunCli(here, {"join", source + ".3h0", "out"});
        if (join.status == 0) {
            EXPECT_TRUE(ReadFile(here / "out") == joined);
            ++earlierKept;
        } else {
            EXPECT_FALSE(fs::exists(here / "out")) << join.err;
        }
        fs::remove(here / "out");
    }
    EXPECT_GT(rounds, 0);
    EXPECT_GT(earlierKept, 0) << "no kill left a set to join";
    // Whatever the last kill left, the next split finishes it first; its own set is whole and
    // nothing of any split stays beside it.
    const CliRun last = RunCli(here, {"split", source, "64"});
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(RunCli(here, {"verify", source + ".3h0"}).status, 0);
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().rfind(".kerbolo-", 0), 0u) << entry.path();
}

TEST_F(ExfatTest, ASecondJoinOntoTheSameOutputLeavesALiveJoinsTemporaryAlone) {
    const struct {
        const char* name;
        bool outputExists;
        int secondStatus;
    } cases[] = {{"an existing output, locked by the first", true, 1}, {"a new output", false, 0}};
    TempFolder otherPieces;
    for (const auto& entry : fs::directory_iterator(pieces.path()))
        fs::copy_file(entry.path(), otherPieces.path() / entry.path().filename());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = root + "/out";
        fs::remove(out);
        if (c.outputExists)
            WriteFile(out, old);
        CliProcess first(pieces, {"join", "src.3h0", out});
        // Bytes in it: the first join has taken its lock on it, which comes before any write.
        ASSERT_TRUE(waitFor(
            [&] {
                const auto found = temporariesIn(root);
                return !found.empty() && sizeOf(found.front()) > 0;
            },
            std::chrono::seconds(30)));
        first.signal(SIGSTOP);
        // A signal is delivered on its own time: look only once the process has really stopped.
        ASSERT_TRUE(waitFor([&] { return stateOf(first.pid()) == 'T'; }, std::chrono::seconds(10)));
        const auto temporary = temporariesIn(root);
        ASSERT_EQ(temporary.size(), 1u);

        // From a set of its own: the stopped join holds the lock on the piece it reads.
        const CliRun second = RunCli(otherPieces, {"join", "src.3h0", out});
        EXPECT_EQ(second.status, c.secondStatus) << second.err;
        EXPECT_TRUE(fs::exists(temporary.front()));

        first.signal(SIGCONT);
        const CliRun done = first.finish();
        EXPECT_EQ(done.status, 0);
        EXPECT_EQ(done.out, "Success!\n");
        EXPECT_TRUE(ReadFile(out) == joined);
        EXPECT_TRUE(temporariesIn(root).empty());
    }
}

TEST_F(ExfatTest, AnOutputNameOfTheLongestLengthIsJoined) {
    const std::string out = root + "/" + std::string(255, 'n');
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "replaced" : "new");
        if (exists)
            WriteFile(out, old);
        const CliRun run = RunCli(pieces, {"join", "src.3h0", out});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(ReadFile(out) == joined);
        EXPECT_TRUE(temporariesIn(root).empty());
    }
}

} // namespace
