// A split over an earlier set of the same name, ended outright at every step of its placement
// (and of the clean-up that the next split does for it), then the next action: the earlier set
// must come back whole by its record, or the new one stand whole, and nothing be left over.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/set_record.h"
#include "engine/split.h"
#include "mounts.h"
#include "platform/file_functions.h"
#include "temp_folder.h"
#include "texts/outcome_messages.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <new>
#include <optional>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::JoinOutcome;
using engine::SplitOutcome;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// The bytes this process has asked of operator new and not given back, and their peak since
// StartPeak(), for a test that an action's memory stays bounded.
namespace allocation_meter {
std::atomic<std::int64_t> now{0}, peak{0};
std::int64_t StartPeak() {
    peak = now.load();
    return peak;
}
std::int64_t Peak() {
    return peak.load();
}
void Count(std::int64_t bytes) {
    const std::int64_t reached = now += bytes;
    for (std::int64_t seen = peak; reached > seen && !peak.compare_exchange_weak(seen, reached);) {
    }
}
} // namespace allocation_meter

// A hash as a journal writes it.
std::string hashText(const std::string& bytes) {
    const engine::Hash128 hash = engine::HashOf(bytes.data(), bytes.size());
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high),
                  static_cast<unsigned long long>(hash.low));
    return text;
}

// Runs a shell command line as the user `user`; its exit status.
int runAs(const std::string& user, const std::string& command) {
    const int status = std::system(("runuser -u " + user + " -- sh -c '" + command + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ChildRun {
    bool killed = false; // ended by the kill, not by itself
    bool splitDone = false;
    long long steps = 0; // the names it changed, when it ended by itself
};

// Runs the split in a process of its own, ended at name change `step` (0: never).
// `into`: the folder the set is written in, when not beside the source.
ChildRun splitUntilKilled(const std::string& source, const std::string& size, long long step,
                          const std::string& into = {}) {
    const std::string out = (into.empty() ? source : into) + ".steps";
    const std::string stepText = std::to_string(step);
    std::vector<char*> argv{const_cast<char*>(SPLIT_UNTIL_KILLED),
                            const_cast<char*>(source.c_str()), const_cast<char*>(size.c_str()),
                            const_cast<char*>(stepText.c_str())};
    if (!into.empty())
        argv.push_back(const_cast<char*>(into.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started =
        posix_spawn(&pid, SPLIT_UNTIL_KILLED, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << SPLIT_UNTIL_KILLED;
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.splitDone = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.killed)
        run.steps = std::atoll(ReadFile(out).c_str());
    fs::remove(out);
    return run;
}

class PlacementKillTest : public ::testing::Test {
protected:
    // Each version of the file, split into 1 KB pieces: 6, 9, 4 and 7 of them.
    const std::vector<std::string> versions{
        PatternBytes(6 * 1024 - 100, 1), PatternBytes(9 * 1024 - 300, 2),
        PatternBytes(4 * 1024 - 7, 3), PatternBytes(7 * 1024, 4)};
    TempFolder folder;
    // Where the set lies: this folder, or a file system mounted in it.
    std::string place = folder.path().string();
    std::string source = place + "/movie.avi";

    void placeOn(const std::string& where) {
        place = where;
        source = place + "/movie.avi";
    }

    std::vector<std::string> namesInPlace() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(place))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The earlier set alone, its source gone: the set is the only copy of its bytes.
    void startFromTheEarlierSet() {
        for (const auto& entry : fs::directory_iterator(place))
            fs::remove_all(entry.path());
        WriteFile(source, versions[0]);
        ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        fs::remove(source);
    }

    // The version a join from the entry point gives as things stand, before any action finishes
    // a placement: the set's files copied to a folder of their own and joined there. Nothing
    // when the join refuses.
    std::optional<std::size_t> joinedAsItStands() const {
        TempFolder copy;
        for (const auto& entry : fs::directory_iterator(place)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("movie.avi.3h", 0) == 0 && entry.is_regular_file())
                fs::copy_file(entry.path(), copy / name);
        }
        const auto report = engine::JoinFiles(copy / "movie.avi.3h0", copy / "out");
        if (report.outcome != JoinOutcome::JoinDone)
            return std::nullopt;
        return versionOf(ReadFile(copy / "out"));
    }

    std::optional<std::size_t> versionOf(const std::string& bytes) const {
        const auto found = std::find(versions.begin(), versions.end(), bytes);
        if (found == versions.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - versions.begin());
    }

    // After the next action: one whole set, checked against its record, and nothing else.
    std::optional<std::size_t> wholeSet() const {
        const std::string entry = engine::PiecePath(source, 0);
        const auto verified = engine::VerifySet(entry);
        EXPECT_EQ(verified.outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(verified.checkedAgainstRecord);
        TempFolder out;
        EXPECT_EQ(engine::JoinFiles(entry, out / "out").outcome, JoinOutcome::JoinDone);
        const auto version = versionOf(ReadFile(out / "out"));
        EXPECT_TRUE(version.has_value()) << "joined into bytes no split had";
        if (!version)
            return std::nullopt;
        std::vector<std::string> expected{"movie.avi.3h.xxh128"};
        const auto pieces = (versions[*version].size() + 1023) / 1024;
        for (std::size_t i = 0; i < pieces; ++i)
            expected.push_back("movie.avi.3h" + std::to_string(i));
        std::vector<std::string> found;
        for (const std::string& name : namesInPlace())
            if (name != "movie.avi")
                found.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "version " << *version;
        return version;
    }

    // kerbolo-cli where another user can run it: the build folder may lie in a folder only its
    // owner can enter (a checkout in a private temporary folder). The test folder is made
    // enterable by the tests that use it.
    std::string cliForAnotherUser() const {
        const std::string copy = folder / "kerbolo-cli";
        if (!fs::exists(copy))
            fs::copy_file(KERBOLO_CLI, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }

    // The staging folder's name beside the set, or "" when there is none.
    std::string stagingName() const {
        for (const std::string& name : namesInPlace())
            if (name.rfind(".kerbolo-", 0) == 0)
                return name;
        return {};
    }

    // A split of version `version` over the set in place, killed once its placement has given
    // pieces 1 to 3 their new names (the journal, the earlier entry point and record stepping
    // aside, then two steps a piece); the source is gone again.
    void splitKilledMidPlacement(std::size_t version) {
        WriteFile(source, versions[version]);
        ASSERT_TRUE(splitUntilKilled(source, "1", 9).killed);
        fs::remove(source);
        for (std::int64_t piece = 1; piece <= 3; ++piece)
            ASSERT_TRUE(ReadFile(engine::PiecePath(source, piece)) ==
                        versions[version].substr(static_cast<std::size_t>(piece) * 1024, 1024));
        ASSERT_FALSE(fs::exists(engine::PiecePath(source, 0)));
        ASSERT_TRUE(fs::exists(place + "/" + stagingName() + "/journal"));
    }

    // The next action on the name after a kill: a verify, a join or a split, in turn.
    void nextAction(int which, std::size_t splitVersion) {
        switch (which % 3) {
        case 0:
            engine::VerifySet(engine::PiecePath(source, 0));
            break;
        case 1: {
            TempFolder out;
            engine::JoinFiles(engine::PiecePath(source, 0), out / "out");
            break;
        }
        case 2:
            WriteFile(source, versions[splitVersion]);
            ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
            break;
        }
    }
};

TEST_F(PlacementKillTest, AKillAtEveryStepOfAPlacementLeavesOneWholeSet) {
    // Here, and on exFAT through FUSE: no swap of names, no renaming that refuses to replace,
    // inode numbers that do not outlive a mount.
    TempFolder mountFolder;
    fs::create_directory(mountFolder / "m");
    auto exfat = testing_support::Mount::Exfat(mountFolder / "image", mountFolder / "m", 16);
    std::vector<std::string> places{place};
    if (exfat.ok())
        places.push_back(mountFolder / "m");
    else
        std::printf("exFAT case skipped: %s\n", exfat.why().c_str());
    for (const std::string& where : places) {
        SCOPED_TRACE(where);
        placeOn(where);
        startFromTheEarlierSet();
        WriteFile(source, versions[1]);
        const ChildRun whole = splitUntilKilled(source, "1", 0);
        ASSERT_TRUE(whole.splitDone);
        ASSERT_GT(whole.steps, 10); // journal, asides, names, the clean-up
        int earlierBack = 0, newStands = 0;
        for (long long step = 1; step <= whole.steps; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            startFromTheEarlierSet();
            WriteFile(source, versions[1]);
            ASSERT_TRUE(splitUntilKilled(source, "1", step).killed);
            // At the instant of the kill, a join from the entry point takes one whole set or none.
            const auto asItStands = joinedAsItStands();
            EXPECT_TRUE(!asItStands || *asItStands <= 1);
            const int which = static_cast<int>(step % 3);
            nextAction(which, 3);
            const auto version = wholeSet();
            if (which == 2) {
                EXPECT_EQ(version, std::optional<std::size_t>(3));
                continue;
            }
            ASSERT_TRUE(version == std::optional<std::size_t>(0) ||
                        version == std::optional<std::size_t>(1));
            (*version == 0 ? earlierBack : newStands) += 1;
        }
        // Kills fell on both sides of the new entry point's naming.
        EXPECT_GT(earlierBack, 0);
        EXPECT_GT(newStands, 0);
        std::printf("%s: %lld kills; %d left the earlier set, %d the new one, before a verify or "
                    "a join\n",
                    where.c_str(), whole.steps, earlierBack, newStands);
    }
}

TEST_F(PlacementKillTest, PairsAndTriplesOfKillsAtRandomStepsNeverLoseTheEarlierSet) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int kills = 0, rounds = 0;
    for (; rounds < 150; ++rounds) {
        const int splits = rounds < 100 ? 2 : 3;
        SCOPED_TRACE("round " + std::to_string(rounds));
        startFromTheEarlierSet();
        for (int i = 1; i <= splits; ++i) {
            WriteFile(source, versions[static_cast<std::size_t>(i)]);
            // Up to the steps of a split with a placement of its own and another's to finish.
            const long long step = std::uniform_int_distribution<long long>(1, 48)(random);
            const ChildRun run = splitUntilKilled(source, "1", step);
            kills += run.killed;
            const auto asItStands = joinedAsItStands();
            EXPECT_TRUE(!asItStands || *asItStands <= static_cast<std::size_t>(i))
                << "after split " << i << ", killed at " << step;
        }
        nextAction(rounds, 0);
        const auto version = wholeSet();
        ASSERT_TRUE(version.has_value());
        if (rounds % 3 == 2)
            EXPECT_EQ(*version, 0u);
        else
            EXPECT_LE(*version, static_cast<std::size_t>(splits));
    }
    EXPECT_GT(kills, rounds); // most splits were killed, not run to their end
    std::printf("%d rounds, %d kills\n", rounds, kills);
}

TEST_F(PlacementKillTest, AReadOnlyFileSystemDuringThePlacementSaysWhereTheEarlierSetWaits) {
    TempFolder place;
    auto disk = testing_support::Mount::Tmpfs(place.path().string(), "size=4m");
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const std::string name = place / "movie.avi";
    WriteFile(name, versions[0]);
    ASSERT_EQ(engine::SplitFile(name, "1").outcome, SplitOutcome::SplitDone);
    WriteFile(name, versions[1]);
    // Made read-only after the journal and the first steps of the placement.
    int changes = 0;
    platform::SetNameChangeObserverForTests([&] {
        if (++changes == 4) {
            ASSERT_TRUE(disk.remount(true));
        }
    });
    const engine::SplitReport report = engine::SplitFile(name, "1");
    platform::SetNameChangeObserverForTests({});
    ASSERT_EQ(report.outcome, SplitOutcome::EarlierSetAside);
    EXPECT_EQ(report.piece, "movie.avi");
    ASSERT_EQ(report.asideFolder.rfind(".kerbolo-", 0), 0u) << report.asideFolder;
    EXPECT_TRUE(fs::is_directory(place / report.asideFolder));
    EXPECT_EQ(texts::MessageFor(texts::English(), report),
              "The earlier pieces of movie.avi were moved aside into the folder " +
                  report.asideFolder +
                  " beside them and cannot be put back now; the next split, join or verify of "
                  "movie.avi puts them back.");
    EXPECT_EQ(texts::MessageFor(texts::Chinese(), report),
              "movie.avi 原有的分块已移到旁边的文件夹 " + report.asideFolder +
                  " 中，现在无法放回；下次分割、合并或校验 movie.avi 时会放回原处。");
    // Still read-only: a join says the same, and writes nothing.
    const auto refused = engine::JoinFiles(name + ".3h0", folder / "out");
    EXPECT_EQ(refused.outcome, JoinOutcome::EarlierSetAside);
    EXPECT_EQ(refused.asideFolder, report.asideFolder);
    EXPECT_FALSE(fs::exists(folder / "out"));
    // Writable again: the next action puts the earlier set back, whole.
    ASSERT_TRUE(disk.remount(false));
    EXPECT_EQ(engine::JoinFiles(name + ".3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == versions[0]);
    for (const auto& entry : fs::directory_iterator(place.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".kerbolo-", 0), 0u) << entry.path();
}

TEST_F(PlacementKillTest, AFolderAnotherUserMadeIsNeverTakenForAPlacementToFinish) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a folder of another user's";
    startFromTheEarlierSet();
    // Another user's folder, named as a split of this name would name it, with a journal that
    // says piece 2 took its name and an earlier piece waits to go back there.
    WriteFile(source, versions[1]);
    engine::SplitOptions options;
    std::string staging;
    options.progress = [&](std::int64_t, std::int64_t) {
        for (const auto& name : namesInPlace())
            if (name.rfind(".kerbolo-", 0) == 0)
                staging = name;
    };
    ASSERT_EQ(engine::SplitFile(source, "1", options).outcome, SplitOutcome::SplitDone);
    ASSERT_FALSE(staging.empty());
    const std::string planted = place + "/" + staging.substr(0, staging.size() - 8) + "0000beef";
    fs::create_directory(planted);
    const std::string piece = ReadFile(engine::PiecePath(source, 2));
    WriteFile(planted + "/journal", "kerbolo placement 2\nsource 6d6f7669652e617669\n2 1 1 1024 " +
                                        hashText(piece) + "\nend\n");
    WriteFile(planted + "/earlier-2", std::string(1024, 'x'));
    for (const std::string& path : {planted, planted + "/journal", planted + "/earlier-2"})
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(engine::PiecePath(source, 2)) == piece);
    EXPECT_EQ(ReadFile(planted + "/earlier-2"), std::string(1024, 'x'));
    // This user's own, the same folder is taken for one of this user's splits and its journal
    // is followed: only its owner kept it out above.
    for (const std::string& path : {planted, planted + "/journal", planted + "/earlier-2"})
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    engine::VerifySet(engine::PiecePath(source, 0));
    EXPECT_EQ(ReadFile(engine::PiecePath(source, 2)), std::string(1024, 'x'));
    EXPECT_FALSE(fs::exists(planted));
}

// A second split of the name starts while the first puts its set in place: it waits for that
// placement, then places its own over it; neither takes the other's files for its own.
TEST_F(PlacementKillTest, ASecondSplitOfTheNameWaitsForThePlacementUnderWay) {
    startFromTheEarlierSet();
    WriteFile(source, versions[1]);
    const std::string second = folder / "second";
    WriteFile(second, versions[2]);
    pid_t other = 0;
    int changes = 0;
    platform::SetNameChangeObserverForTests([&] {
        if (++changes != 5)
            return;
        // Mid-placement: the other split of the same name writes its pieces and comes to place.
        const std::string moved = "mv '" + second + "' '" + source + "' && exec " +
                                  SPLIT_UNTIL_KILLED + " '" + source + "' 1 0 >/dev/null";
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                const_cast<char*>(moved.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&other, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    const auto first = engine::SplitFile(source, "1");
    platform::SetNameChangeObserverForTests({});
    int status = 0;
    ASSERT_GT(other, 0);
    ::waitpid(other, &status, 0);
    EXPECT_EQ(first.outcome, SplitOutcome::SplitDone);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The later one's set stands whole, by its record, and nothing of either is left over.
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(2));
}

// Anyone may make a folder of such a name in a shared folder: another user's never holds off the
// joins of a set without a record, as a running split of the user's own does.
TEST_F(PlacementKillTest, AnotherUsersFolderNamedAsASplitsHoldsNoJoinOff) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a folder of another user's";
    WriteFile(source, versions[0]);
    engine::SplitOptions withoutRecord;
    withoutRecord.writeRecord = false;
    std::string staging;
    withoutRecord.progress = [&](std::int64_t, std::int64_t) {
        for (const auto& name : namesInPlace())
            if (name.rfind(".kerbolo-", 0) == 0)
                staging = name;
    };
    ASSERT_EQ(engine::SplitFile(source, "1", withoutRecord).outcome, SplitOutcome::SplitDone);
    ASSERT_FALSE(staging.empty());
    const std::string planted = place + "/" + staging.substr(0, staging.size() - 8) + "0000beef";
    fs::create_directory(planted);
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome, JoinOutcome::JoinDone);
    const auto joined = engine::JoinFiles(engine::PiecePath(source, 0), folder / "out");
    EXPECT_EQ(joined.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(fs::exists(planted)); // and it is not the user's to remove
}

// A folder flush that fails after the mark's rename leaves a mark that may reach the disk or
// not. It is taken back before the roll-back, so a roll-back that stops half way (a piece name
// with a file mounted over it) is finished by the next action as a roll-back; under the mark,
// that action would complete the placement and remove the earlier files still waiting.
TEST_F(PlacementKillTest, AMarkThatMayNotBeOnTheDiskIsTakenBackBeforeTheRollBack) {
    startFromTheEarlierSet(); // version 0: six pieces
    TempFolder elsewhere;
    WriteFile(elsewhere / "file", "mounted");
    std::optional<testing_support::Mount> mount;
    platform::SetFolderFlushFailureForTests([&] {
        for (const std::string& name : namesInPlace())
            if (name.rfind(".kerbolo-", 0) == 0 && fs::exists(place + "/" + name + "/placed")) {
                if (!mount)
                    mount.emplace(testing_support::Mount::Bind(elsewhere / "file",
                                                               engine::PiecePath(source, 2)));
                return true;
            }
        return false;
    });
    WriteFile(source, versions[1]);
    const auto report = engine::SplitFile(source, "1");
    platform::SetFolderFlushFailureForTests({});
    ASSERT_TRUE(mount.has_value()) << "the mark was never written";
    if (!mount->ok())
        GTEST_SKIP() << mount->why();
    EXPECT_EQ(report.outcome, SplitOutcome::EarlierSetAside);
    mount.reset();
    fs::remove(source);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

// Only a folder can be a split's: a file, a FIFO or a link to a folder by such a name (anyone's,
// in a shared folder) holds no join off, and is left as it is.
TEST_F(PlacementKillTest, WhatIsNoFolderNamedAsASplitsHoldsNoJoinOff) {
    WriteFile(source, versions[0]);
    engine::SplitOptions withoutRecord;
    withoutRecord.writeRecord = false;
    std::string staging;
    withoutRecord.progress = [&](std::int64_t, std::int64_t) {
        for (const auto& name : namesInPlace())
            if (name.rfind(".kerbolo-", 0) == 0)
                staging = name;
    };
    ASSERT_EQ(engine::SplitFile(source, "1", withoutRecord).outcome, SplitOutcome::SplitDone);
    ASSERT_FALSE(staging.empty());
    const std::string planted = place + "/" + staging.substr(0, staging.size() - 8) + "0000beef";
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"a file", [&] { WriteFile(planted, "x"); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }},
        {"a link to a folder", [&] { fs::create_directory_symlink(folder.path(), planted); }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        plant();
        EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome, JoinOutcome::JoinDone);
        EXPECT_EQ(engine::JoinFiles(engine::PiecePath(source, 0), folder / "out").outcome,
                  JoinOutcome::JoinDone);
        EXPECT_TRUE(fs::is_symlink(planted) || fs::exists(planted));
        fs::remove(planted);
    }
}

// A split killed in the middle of its placement over another user's set, and that user's split
// of a new version after it: the journal in the killed split's folder, which the user cannot see
// into, might wait for the names the new split would take, so it refuses, naming the folder and
// its owner, and writes nothing. Once the owner's next action has put the earlier set back, the
// split goes ahead.
TEST_F(PlacementKillTest, AnotherUsersUnfinishedPlacementHoldsOffASplitUntilItIsFinished) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const std::string shared = folder / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    placeOn(shared);
    auto splitAsNobody = [&](std::size_t version, const std::string& said) {
        WriteFile(source, versions[version]);
        EXPECT_EQ(::chown(source.c_str(), 65534, 65534), 0);
        const int status =
            runAs("nobody", cliForAnotherUser() + " split " + source + " 1 >/dev/null 2>" + said);
        fs::remove(source);
        return status;
    };
    const std::string said = shared + "/../said";
    WriteFile(said, "");
    ASSERT_EQ(::chown(said.c_str(), 65534, 65534), 0);
    ASSERT_EQ(splitAsNobody(0, said), 0);
    splitKilledMidPlacement(1); // as root
    const std::string staging = stagingName();
    std::vector<std::string> before = namesInPlace();

    EXPECT_EQ(splitAsNobody(2, said), 1);
    const std::string message = ReadFile(said);
    EXPECT_NE(message.find(staging), std::string::npos) << message;
    EXPECT_NE(message.find("belongs to the user root"), std::string::npos) << message;
    EXPECT_EQ(namesInPlace(), before) << "nothing written, nothing moved";
    // A verify of that user's says what holds the set, rather than that its entry point is gone.
    EXPECT_EQ(runAs("nobody",
                    cliForAnotherUser() + " verify " + engine::PiecePath(source, 0) + " 2>" + said),
              1);
    EXPECT_EQ(ReadFile(said),
              "An unfinished split of movie.avi by the user root holds the folder " + staging +
                  " beside it: the set cannot be joined or checked until that "
                  "user's next split, join or verify of movie.avi has finished "
                  "it.\n");

    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
    EXPECT_EQ(splitAsNobody(2, said), 0) << ReadFile(said);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(2));
}

// Another user's folder named as a split of the name would name it holds off no split where
// that user could not have moved the set's files: in a sticky folder, or where it can be seen to
// hold no earlier files.
TEST_F(PlacementKillTest, AnotherUsersFolderThatCannotHoldTheSetHoldsNoSplitOff) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two other users";
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // The name's staging prefix, from a split of the same name elsewhere.
    std::string prefix;
    {
        TempFolder scratch;
        WriteFile(scratch / "movie.avi", versions[0]);
        engine::SplitOptions options;
        options.progress = [&](std::int64_t, std::int64_t) {
            for (const auto& entry : fs::directory_iterator(scratch.path()))
                if (entry.path().filename().string().rfind(".kerbolo-", 0) == 0)
                    prefix = entry.path().filename().string();
        };
        ASSERT_EQ(engine::SplitFile(scratch / "movie.avi", "1", options).outcome,
                  SplitOutcome::SplitDone);
        ASSERT_FALSE(prefix.empty());
        prefix.resize(prefix.size() - 8);
    }
    const struct {
        const char* what;
        fs::perms shared;
        const char* planted;
    } cases[] = {
        {"a folder only its owner can open, in a sticky folder",
         fs::perms::all | fs::perms::sticky_bit, "mkdir -m 700 {}"},
        {"a folder that holds a journal and no earlier files", fs::perms::all,
         "mkdir -m 755 {} && echo junk > {}/journal"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const std::string shared = folder / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        fs::permissions(shared, one.shared);
        placeOn(shared);
        std::string planting = one.planted;
        const std::string planted = shared + "/" + prefix + "00000000";
        for (std::size_t at; (at = planting.find("{}")) != std::string::npos;)
            planting.replace(at, 2, planted);
        ASSERT_EQ(runAs("daemon", planting), 0);
        WriteFile(source, versions[0]);
        ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
        EXPECT_EQ(runAs("nobody", cliForAnotherUser() + " split " + source + " 1 >/dev/null"), 0);
        EXPECT_TRUE(fs::exists(engine::PiecePath(source, 5)));
        EXPECT_TRUE(fs::exists(planted)) << "not the user's to remove";
    }
}

// What holds one of the names a killed placement gave its new pieces is taken back by the next
// action only when it is the file that placement put there, by its hash: a file of the user's
// own of the same length, moved there to mend the set by hand, or a link to a copy of the new
// piece, stays where it is, and the action says where the earlier set waits. Once the name is
// free again, the earlier set comes back whole.
TEST_F(PlacementKillTest, ARollBackNeverTakesAFileItDidNotPutAtASetsName) {
    TempFolder elsewhere;
    const std::string newPiece = versions[1].substr(1024, 1024);
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases{
        {"a file of the same length",
         [&](const std::string& name) {
             WriteFile(elsewhere / "mine", std::string(1024, 'm'));
             fs::rename(elsewhere / "mine", name);
         }},
        {"a link to a copy of the new piece",
         [&](const std::string& name) {
             WriteFile(elsewhere / "copy", newPiece);
             fs::remove(name);
             fs::create_symlink(elsewhere / "copy", name);
         }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        startFromTheEarlierSet();
        splitKilledMidPlacement(1);
        const std::string staging = stagingName();
        const std::string name = engine::PiecePath(source, 1);
        plant(name);
        const bool link = fs::is_symlink(name);
        const std::string planted = ReadFile(name);

        const auto verified = engine::VerifySet(engine::PiecePath(source, 0));
        EXPECT_EQ(verified.outcome, JoinOutcome::EarlierSetAside);
        EXPECT_EQ(verified.asideFolder, staging);
        EXPECT_EQ(texts::MessageFor(texts::English(), verified),
                  "The earlier pieces of movie.avi wait in the folder " + staging +
                      " beside them: movie.avi.3h1 holds a file that the interrupted split did "
                      "not put there. Move it away, and the next split, join or verify of "
                      "movie.avi puts them back.");
        EXPECT_EQ(fs::is_symlink(name), link);
        EXPECT_TRUE(ReadFile(name) == planted);
        EXPECT_TRUE(fs::exists(place + "/" + staging + "/earlier-1"));
        // No entry point leads into a set of both versions meanwhile.
        EXPECT_FALSE(fs::exists(engine::PiecePath(source, 0)));

        fs::remove(name);
        EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
    }
}

// A repair writes into the set's names: a placement a kill left half done is finished before
// it looks at the set, so it never rebuilds pieces into a mixture of two sets.
TEST_F(PlacementKillTest, ARepairFinishesAKilledPlacementBeforeItLooksAtTheSet) {
    startFromTheEarlierSet();
    splitKilledMidPlacement(1);
    ASSERT_FALSE(stagingName().empty());
    TempFolder out;
    const std::string said = out / "said";
    EXPECT_EQ(std::system((std::string(KERBOLO_CLI) + " repair '" + engine::PiecePath(source, 1) +
                           "' >'" + said + "' 2>&1")
                              .c_str()) >>
                  8,
              1);
    // Rolled back by the repair itself: the earlier set stands, and it has no recovery files.
    EXPECT_EQ(stagingName(), "");
    EXPECT_NE(ReadFile(said).find("No recovery files beside movie.avi.3h1"), std::string::npos)
        << ReadFile(said);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

// A journal of a version that kept only lengths cannot show which file at a name is its own: a
// file of that length there stays, and the earlier file waits in the folder.
TEST_F(PlacementKillTest, AJournalOfLengthsAloneTakesNoFileFromAName) {
    startFromTheEarlierSet();
    splitKilledMidPlacement(1);
    const std::string staging = place + "/" + stagingName();
    std::string journal = ReadFile(staging + "/journal");
    std::string older = "kerbolo placement 1\n";
    std::size_t at = journal.find('\n') + 1;
    while (at < journal.size()) {
        const std::size_t end = journal.find('\n', at);
        std::string line = journal.substr(at, end - at);
        if (line.rfind("source ", 0) != 0 && line != "end")
            line = line.substr(0, line.rfind(' '));
        older += line + "\n";
        at = end + 1;
    }
    WriteFile(staging + "/journal", older);
    const std::string piece = ReadFile(engine::PiecePath(source, 1));
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome,
              JoinOutcome::EarlierSetAside);
    EXPECT_TRUE(ReadFile(engine::PiecePath(source, 1)) == piece);
    EXPECT_TRUE(fs::exists(staging + "/earlier-1"));
}

// Another user can hold no lock that stops this user's actions: flock on the set's folder, which
// anyone who can read the folder may take, holds nothing up.
TEST_F(PlacementKillTest, AnotherUsersLockOnTheFolderHoldsNoActionUp) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    std::vector<char*> argv{
        const_cast<char*>("runuser"), const_cast<char*>("-u"),    const_cast<char*>("nobody"),
        const_cast<char*>("--"),      const_cast<char*>("flock"), const_cast<char*>(place.c_str()),
        const_cast<char*>("sleep"),   const_cast<char*>("60"),    nullptr};
    pid_t holder = 0;
    ASSERT_EQ(posix_spawnp(&holder, "runuser", nullptr, nullptr, argv.data(), environ), 0);
    for (int i = 0; i < 500 && std::system(("flock -n " + place + " true").c_str()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(std::system(("flock -n " + place + " true").c_str()), 0) << "flock not held";

    // Each action is stopped after ten seconds, should it wait after all.
    engine::StopRequest stop;
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request();
    });
    engine::SplitOptions splitting;
    splitting.stop = &stop;
    engine::JoinOptions joining;
    joining.stop = &stop;
    startFromTheEarlierSet();
    WriteFile(source, versions[1]);
    EXPECT_EQ(engine::SplitFile(source, "1", splitting).outcome, SplitOutcome::SplitDone);
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0), joining).outcome,
              JoinOutcome::JoinDone);
    EXPECT_EQ(engine::JoinFiles(engine::PiecePath(source, 0), folder / "out", joining).outcome,
              JoinOutcome::JoinDone);
    done = true;
    watchdog.join();
    ::kill(holder, SIGTERM);
    ::waitpid(holder, nullptr, 0);
    std::system(("pkill -u nobody -f 'sleep 60' >/dev/null 2>&1"));
}

// Where another action of the user's holds the lock, an action waits, says so once, and a stop
// ends the wait with nothing changed.
TEST_F(PlacementKillTest, AnActionWaitingForAnotherOfTheUsersSaysSoAndCanBeCancelled) {
    startFromTheEarlierSet();
    bool heldElsewhere = false;
    const platform::FileHandle lock = platform::LockPlacements(place, "movie.avi", heldElsewhere);
    ASSERT_NE(lock, platform::InvalidHandle);
    int waits = 0;
    engine::StopRequest stop;
    const engine::StageProgress stage = [&](engine::Stage told, std::int64_t, std::int64_t) {
        if (told == engine::Stage::WaitingForOther && ++waits == 1)
            stop.request();
    };
    engine::SplitOptions splitting;
    splitting.stop = &stop;
    splitting.stage = stage;
    WriteFile(source, versions[1]);
    EXPECT_EQ(engine::SplitFile(source, "1", splitting).outcome, SplitOutcome::SplitCancelled);
    EXPECT_EQ(waits, 1);
    engine::StopRequest verifyStop;
    engine::JoinOptions joining;
    joining.stop = &verifyStop;
    joining.stage = [&](engine::Stage told, std::int64_t, std::int64_t) {
        if (told == engine::Stage::WaitingForOther)
            verifyStop.request();
    };
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0), joining).outcome,
              JoinOutcome::JoinCancelled);
    platform::UnlockPlacements(lock);
    fs::remove(source);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

// exFAT mounted for another user shows that user as every entry's owner: the staging folder a
// split has just made is still its own, and so is one a killed split of the user's left there.
TEST_F(PlacementKillTest, OnExfatMountedForAnotherUserTheUsersOwnFoldersAreItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount";
    TempFolder disk;
    fs::create_directory(disk / "mnt");
    auto mount = testing_support::Mount::Exfat(disk / "image", disk / "mnt", 16,
                                               "uid=65534,gid=65534,umask=000");
    if (!mount.ok())
        GTEST_SKIP() << mount.why();
    placeOn(disk / "mnt");
    startFromTheEarlierSet();
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
    splitKilledMidPlacement(1);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

// A piece that existed only because a placement was interrupted, named for a verify or a join:
// the roll-back that the action does first takes it away, and the action says so, and which set
// stands now, rather than that no such file exists.
TEST_F(PlacementKillTest, APieceOfAnUndoneSplitIsSaidToBeGoneWithIt) {
    startFromTheEarlierSet();       // six pieces
    WriteFile(source, versions[1]); // nine
    // Killed once the new pieces 6 and 7, which no earlier piece had the name of, are placed.
    ASSERT_TRUE(splitUntilKilled(source, "1", 15).killed);
    fs::remove(source);
    const std::string named = engine::PiecePath(source, 7);
    ASSERT_TRUE(fs::exists(named));
    const auto verified = engine::VerifySet(named);
    EXPECT_EQ(verified.outcome, JoinOutcome::InterruptedSplitUndone);
    EXPECT_EQ(texts::MessageFor(texts::English(), verified),
              "movie.avi.3h7 was a piece of a split of movie.avi that was interrupted, and went "
              "with it: that split was undone, and the earlier set, from movie.avi.3h0, stands "
              "again.");
    EXPECT_EQ(texts::MessageFor(texts::Chinese(), verified),
              "movie.avi.3h7 属于一次被中断的 movie.avi 分割，已随之移除：该分割已撤销，原有的分块"
              "（从 movie.avi.3h0 开始）已恢复。");
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

// On exFAT, which ignores case, a placement of MOVIE.AVI killed midway is the business of every
// action on the name however it is spelled: a verify of movie.avi.3h0 puts the earlier set back
// first, under the spelling it had, and checks it against its record.
TEST_F(PlacementKillTest, APlacementUnderAnotherSpellingIsFinishedOnExfat) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount";
    TempFolder disk;
    fs::create_directory(disk / "mnt");
    auto mount = testing_support::Mount::Exfat(disk / "image", disk / "mnt", 16);
    if (!mount.ok())
        GTEST_SKIP() << mount.why();
    placeOn(disk / "mnt");
    source = place + "/MOVIE.AVI";
    WriteFile(source, versions[0]);
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    WriteFile(source, versions[1]);
    ASSERT_TRUE(splitUntilKilled(source, "1", 9).killed);
    fs::remove(source);
    ASSERT_FALSE(stagingName().empty());

    const auto verified = engine::VerifySet(place + "/movie.avi.3h0");
    EXPECT_EQ(verified.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(verified.checkedAgainstRecord);
    EXPECT_EQ(stagingName(), "");
    TempFolder out;
    ASSERT_EQ(engine::JoinFiles(place + "/movie.avi.3h0", out / "out").outcome,
              JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(out / "out") == versions[0]);
    std::vector<std::string> expected{"MOVIE.AVI.3h.xxh128"};
    for (int i = 0; i < 6; ++i)
        expected.push_back("MOVIE.AVI.3h" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesInPlace(), expected);
}

// A journal is read a line at a time: one of a quarter of a million pieces costs the verify that
// finishes it no more memory than a small one, where holding it whole would cost megabytes.
TEST_F(PlacementKillTest, AJournalOfManyPiecesIsReadInBoundedMemory) {
    startFromTheEarlierSet();
    splitKilledMidPlacement(1);
    const std::string staging = place + "/" + stagingName();
    std::string journal = ReadFile(staging + "/journal");
    std::string lines;
    for (int i = 0; i < 250'000; ++i)
        lines += std::to_string(1'000'000 + i) + " 0 1 1024 -\n";
    journal.insert(journal.rfind("end\n"), lines);
    WriteFile(staging + "/journal", journal);
    lines = std::string();
    journal = std::string();

    const std::int64_t before = allocation_meter::StartPeak();
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome, JoinOutcome::JoinDone);
    EXPECT_LT(allocation_meter::Peak() - before, 1 << 20) << "bytes held at most";
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(0));
}

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    allocation_meter::Count(static_cast<std::int64_t>(::malloc_usable_size(block)));
    return block;
}

void operator delete(void* block) noexcept {
    if (!block)
        return;
    allocation_meter::Count(-static_cast<std::int64_t>(::malloc_usable_size(block)));
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

// A split whose source lies on a read-only file system, written into another file system with
// an earlier set there: a kill at any step leaves that folder one whole set (the earlier or the
// new one) once the next action has run, with no staging folder left; beside the source, nothing.
TEST_F(PlacementKillTest, AKillAtEveryStepOfASplitIntoAnotherFolderLeavesOneWholeSetThere) {
    TempFolder sourceFolder, third;
    auto disk = testing_support::Mount::Tmpfs(sourceFolder.path().string(), "size=1m");
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const std::string from = sourceFolder / "movie.avi";
    WriteFile(from, versions[1]);
    ASSERT_TRUE(disk.remount(true));
    startFromTheEarlierSet();
    const ChildRun whole = splitUntilKilled(from, "1", 0, place);
    ASSERT_TRUE(whole.splitDone);
    ASSERT_GT(whole.steps, 10);
    EXPECT_EQ(wholeSet(), std::optional<std::size_t>(1));
    int earlierBack = 0, newStands = 0;
    for (long long step = 1; step <= whole.steps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        startFromTheEarlierSet();
        ASSERT_TRUE(splitUntilKilled(from, "1", step, place).killed);
        const auto asItStands = joinedAsItStands();
        EXPECT_TRUE(!asItStands || *asItStands <= 1);
        // The next action: a verify, a join, or another split into the folder.
        switch (step % 3) {
        case 0:
            engine::VerifySet(engine::PiecePath(source, 0));
            break;
        case 1: {
            TempFolder out;
            engine::JoinFiles(engine::PiecePath(source, 0), out / "out");
            break;
        }
        case 2: {
            WriteFile(third / "movie.avi", versions[3]);
            engine::SplitOptions into;
            into.into = place;
            ASSERT_EQ(engine::SplitFile(third / "movie.avi", "1", into).outcome,
                      SplitOutcome::SplitDone);
            break;
        }
        }
        const auto version = wholeSet();
        EXPECT_EQ(stagingName(), "");
        if (step % 3 == 2) {
            EXPECT_EQ(version, std::optional<std::size_t>(3));
            continue;
        }
        ASSERT_TRUE(version == std::optional<std::size_t>(0) ||
                    version == std::optional<std::size_t>(1));
        (*version == 0 ? earlierBack : newStands) += 1;
    }
    EXPECT_GT(earlierBack, 0);
    EXPECT_GT(newStands, 0);
    std::vector<std::string> besideTheSource;
    for (const auto& entry : fs::directory_iterator(sourceFolder.path()))
        besideTheSource.push_back(entry.path().filename().string());
    EXPECT_EQ(besideTheSource, std::vector<std::string>{"movie.avi"});
    std::printf("%lld kills into another folder; %d left the earlier set, %d the new one\n",
                whole.steps, earlierBack, newStands);
}

} // namespace
