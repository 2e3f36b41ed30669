// A split over an earlier set, ended outright (TerminateProcess, as a kill) at every step of its
// placement and its clean-up, then the next action: under this system's rules the placement
// steps every earlier piece aside before the new one takes its name, and the journal still
// brings back the earlier set whole, or leaves the new one whole.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "win_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using engine::JoinOutcome;
using engine::SplitOutcome;
using win_testing::TempFolder;

TEST(WinPlacement, AKillAtEveryStepOfAPlacementLeavesOneWholeSet) {
    const std::string earlier = win_testing::PatternBytes(4 * 1024 - 10, 1);
    const std::string next = win_testing::PatternBytes(6 * 1024 - 300, 2);
    // A fresh folder with the earlier set, and the new version of its file.
    auto startFromTheEarlierSet = [&](const TempFolder& folder) {
        const std::string source = folder / "Movie.avi";
        win_testing::WriteBytes(source, earlier);
        EXPECT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        win_testing::WriteBytes(source, next);
        return source;
    };
    long long steps = 0;
    {
        TempFolder folder;
        const auto whole = win_testing::RunProgram(
            "split_until_killed.exe", {startFromTheEarlierSet(folder), "1", "0"}, folder.path());
        ASSERT_EQ(whole.exitCode, 0u);
        steps = std::atoll(whole.out.c_str());
    }
    ASSERT_GT(steps, 10);
    int earlierBack = 0, newStands = 0;
    for (long long step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TempFolder folder;
        const auto killed = win_testing::RunProgram(
            "split_until_killed.exe", {startFromTheEarlierSet(folder), "1", std::to_string(step)},
            folder.path());
        ASSERT_EQ(killed.exitCode, 137u);
        // The next action, named in another letter case: the same set on this system.
        const std::string entry = engine::PiecePath(folder / "MOVIE.AVI", 0);
        const auto verified = engine::VerifySet(entry);
        ASSERT_EQ(verified.outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(verified.checkedAgainstRecord);
        ASSERT_EQ(engine::JoinFiles(entry, folder / "out").outcome, JoinOutcome::JoinDone);
        const std::string joined = win_testing::ReadBytes(folder / "out");
        ASSERT_TRUE(joined == earlier || joined == next);
        (joined == earlier ? earlierBack : newStands) += 1;
        const auto pieces = (joined.size() + 1023) / 1024;
        std::vector<std::string> expected{"Movie.avi", "Movie.avi.3h.xxh128", "out"};
        for (std::size_t i = 0; i < pieces; ++i)
            expected.push_back("Movie.avi.3h" + std::to_string(i));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.names(), expected);
    }
    EXPECT_GT(earlierBack, 0);
    EXPECT_GT(newStands, 0);
    std::printf("%lld kills: %d left the earlier set, %d the new one\n", steps, earlierBack,
                newStands);
}

// Another program holds a killed split's staging folder open for listing, sharing everything, as
// Explorer, an indexer or a virus scanner does: the folder is still known for one whose split no
// longer runs. The next split finishes it first, so its own set is the one that stands, and
// stays, once the holder lets go.
TEST(WinPlacement, AKilledSplitsFolderListedByAnotherProgramIsStillFinished) {
    const std::string earlier = win_testing::PatternBytes(4 * 1024 - 10, 1);
    const std::string killedVersion = win_testing::PatternBytes(6 * 1024 - 300, 2);
    const std::string later = win_testing::PatternBytes(5 * 1024, 3);
    TempFolder folder;
    const std::string source = folder / "Movie.avi";
    win_testing::WriteBytes(source, earlier);
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    win_testing::WriteBytes(source, killedVersion);
    // The journal, the earlier entry point and record aside, then pieces 1 to 3 placed.
    ASSERT_EQ(win_testing::RunProgram("split_until_killed.exe", {source, "1", "9"}, folder.path())
                  .exitCode,
              137u);
    std::string staging;
    for (const std::string& name : folder.names())
        if (name.rfind(".kerbolo-", 0) == 0)
            staging = folder / name;
    ASSERT_FALSE(staging.empty());
    const HANDLE lister =
        ::CreateFileA(staging.c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(lister, INVALID_HANDLE_VALUE);

    win_testing::WriteBytes(source, later);
    EXPECT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    ::CloseHandle(lister);
    const auto verified = engine::VerifySet(engine::PiecePath(source, 0));
    EXPECT_EQ(verified.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(verified.checkedAgainstRecord);
    ASSERT_EQ(engine::JoinFiles(engine::PiecePath(source, 0), folder / "out").outcome,
              JoinOutcome::JoinDone);
    EXPECT_TRUE(win_testing::ReadBytes(folder / "out") == later);
    for (const std::string& name : folder.names())
        EXPECT_NE(name.rfind(".kerbolo-", 0), 0u) << name;
}

} // namespace
