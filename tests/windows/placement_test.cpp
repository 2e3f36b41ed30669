// A split over an earlier set, ended outright (TerminateProcess, as a kill) at every step of its
// placement and its clean-up, then the next action: under this system's rules the placement
// steps every earlier piece aside before the new one takes its name, and the journal still
// brings back the earlier set whole, or leaves the new one whole.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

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

} // namespace
