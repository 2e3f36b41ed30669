// Split and join over the Windows half of the platform layer, in real folders.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "platform/file_functions.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::JoinOutcome;
using engine::SplitOutcome;
using win_testing::TempFolder;

// Each case writes a patterned source and splits it by a size text taken in units of 1024 bytes.
// It checks that exactly the expected pieces exist and none after them, then joins from piece 0
// and compares byte for byte. "1000" gives 1,024,000-byte pieces, so 3,000,000 bytes need 3.
// "0.001" is 1.024 bytes, and the case expects 100 one-byte pieces.
TEST(WinSplitJoin, CutsAndJoinsBackByteForByte) {
    const struct {
        std::size_t size;
        const char* sizeText;
        std::int64_t pieces;
    } cases[] = {
        {5000, "2", 3},       // 2048, 2048 and 904 bytes
        {4096, "2", 2},       // an exact multiple: no empty piece
        {0, "1", 0},          // an empty source: no piece at all
        {3000000, "1000", 3}, // pieces beyond the copy buffer
        {100, "0.001", 100},  // one-byte pieces
    };
    for (const auto& c : cases) {
        // Tags any failure with its case, for example "2 on 5000".
        SCOPED_TRACE(c.sizeText + (" on " + std::to_string(c.size)));
        TempFolder folder;
        const std::string source = folder / "movie.avi";
        // Seeded with the size so each case's bytes differ.
        const std::string bytes = win_testing::PatternBytes(c.size, static_cast<unsigned>(c.size));
        win_testing::WriteBytes(source, bytes);
        const auto split = engine::SplitFile(source, c.sizeText);
        ASSERT_EQ(split.outcome, SplitOutcome::SplitDone);
        EXPECT_EQ(split.pieceCount, c.pieces);
        for (std::int64_t i = 0; i < c.pieces; ++i)
            EXPECT_TRUE(win_testing::Exists(engine::PiecePath(source, i))) << i;
        // The index just past the last piece must be free, for example .3h3 for 5000 bytes; for
        // the empty source that is .3h0 itself.
        EXPECT_FALSE(win_testing::Exists(engine::PiecePath(source, c.pieces)));
        // An empty source leaves no piece 0 to join from, so its join half is skipped.
        if (c.pieces == 0)
            continue;
        // The join is named by its first piece, and it must report that it checked the pieces
        // against the split's record.
        const auto join = engine::JoinFiles(source + ".3h0", folder / "joined");
        ASSERT_EQ(join.outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(join.checkedAgainstRecord);
        EXPECT_EQ(win_testing::ReadBytes(folder / "joined"), bytes);
    }
}

// The folder holds the new set and its record, no staging folder and no temporary.
TEST(WinSplitJoin, ASplitOverAnEarlierSetLeavesOnlyTheNewSet) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    win_testing::WriteBytes(source, win_testing::PatternBytes(10000, 1));
    // The first split leaves .3h0 to .3h9; the second, smaller source needs only three pieces, so
    // .3h3 to .3h9 must be gone afterwards.
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 10 pieces
    const std::string bytes = win_testing::PatternBytes(5000, 2);
    win_testing::WriteBytes(source, bytes);
    ASSERT_EQ(engine::SplitFile(source, "2").outcome, SplitOutcome::SplitDone); // 3 pieces
    // names() sorts, so the record name lands between the source and piece 0.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.bin", "a.bin.3h.xxh128", "a.bin.3h0",
                                                        "a.bin.3h1", "a.bin.3h2"}));
    ASSERT_EQ(engine::JoinFiles(source + ".3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(win_testing::ReadBytes(folder / "out"), bytes);
}

// A "\\?\" name reaches folders far beyond MAX_PATH: there too the staging folder, with the
// earlier set's files it took aside, is emptied and removed, as is a stopped split's.
TEST(WinSplitJoin, ASplitFarBeyondMaxPathLeavesNoStagingFolder) {
    TempFolder folder;
    // Six levels of 200 characters plus a backslash each add 1206 characters to the temporary
    // path, far past MAX_PATH's 260.
    std::string deep = "\\\\?\\" + folder.path();
    for (int level = 0; level < 6; ++level) {
        deep += "\\" + std::string(200, static_cast<char>('a' + level));
        // The size streamed on failure shows how deep the folder had reached.
        ASSERT_TRUE(platform::MakeFolder(deep)) << deep.size();
    }
    ASSERT_GT(deep.size(), 1200u);
    const std::string source = deep + "\\a.bin";
    auto names = [&] {
        // Every entry is accepted. A failed listing becomes the single name "(not listed)", so the
        // comparison fails visibly. The result is sorted because no order from ListFolder is
        // assumed.
        return platform::ListFolder(deep + "\\", [](const std::string&) { return true; })
            .value_or(std::vector<std::string>{"(not listed)"});
    };
    auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // Through the platform's wide names: the narrow functions stop at MAX_PATH.
    auto write = [&](const std::string& bytes) {
        // An ASSERT inside this lambda ends only the lambda, not the test; the EXPECTs still
        // record a short write or a failed close.
        const platform::FileHandle file = platform::FileCreate(source);
        ASSERT_NE(file, platform::InvalidHandle);
        EXPECT_EQ(platform::FileWrite(file, bytes.data(), static_cast<std::int64_t>(bytes.size())),
                  static_cast<std::int64_t>(bytes.size()));
        EXPECT_TRUE(platform::FileClose(file));
    };
    write(win_testing::PatternBytes(10000, 1));
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 10 pieces
    const std::string bytes = win_testing::PatternBytes(5000, 2);
    write(bytes);
    ASSERT_EQ(engine::SplitFile(source, "2").outcome, SplitOutcome::SplitDone); // 3 pieces
    EXPECT_EQ(sorted(names()), (std::vector<std::string>{"a.bin", "a.bin.3h.xxh128", "a.bin.3h0",
                                                         "a.bin.3h1", "a.bin.3h2"}));
    // Piece 0 lies in the deep folder, while the output goes to the shallow one.
    ASSERT_EQ(engine::JoinFiles(source + ".3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(win_testing::ReadBytes(folder / "out"), bytes);

    // 4 MiB in 512-KiB pieces would be 8 pieces. The stop comes once 2 MiB are reported, roughly
    // four pieces in.
    write(win_testing::PatternBytes(4 << 20, 3));
    engine::StopRequest stop;
    engine::SplitOptions options;
    options.stop = &stop;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done >= (2 << 20))
            stop.request();
    };
    // After the stop, the listing must equal the one after the second split: the 3-piece set and
    // its record, with nothing of the stopped split.
    EXPECT_EQ(engine::SplitFile(source, "512", options).outcome, SplitOutcome::SplitCancelled);
    EXPECT_EQ(sorted(names()), (std::vector<std::string>{"a.bin", "a.bin.3h.xxh128", "a.bin.3h0",
                                                         "a.bin.3h1", "a.bin.3h2"}));
}

// Another program holds one of the earlier pieces: the new set cannot take its place, and the
// earlier set stays whole.
TEST(WinSplitJoin, ASplitThatCannotPlaceItsSetLeavesTheEarlierOne) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    const std::string earlier = win_testing::PatternBytes(6000, 3);
    win_testing::WriteBytes(source, earlier);
    ASSERT_EQ(engine::SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
    const auto before = folder.names();
    // New bytes in the source, so the join below shows which set survived.
    win_testing::WriteBytes(source, win_testing::PatternBytes(6000, 4));
    {
        // HeldFile opens the piece with no sharing. The new set cannot replace it, so the split
        // must fail as a write error. The braces release the piece before the join.
        const win_testing::HeldFile other(engine::PiecePath(source, 1));
        ASSERT_TRUE(other.held());
        EXPECT_EQ(engine::SplitFile(source, "2").outcome, SplitOutcome::SplitWriteError);
    }
    EXPECT_EQ(folder.names(), before);
    ASSERT_EQ(engine::JoinFiles(source + ".3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(win_testing::ReadBytes(folder / "out"), earlier);
}

TEST(WinSplitJoin, AJoinThatFailsOrIsStoppedLeavesTheOldOutput) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    win_testing::WriteBytes(source, win_testing::PatternBytes(3 << 20, 5));
    // 3 MiB in 1024-KiB pieces gives .3h0 to .3h2, so piece 2, held below, is the last.
    ASSERT_EQ(engine::SplitFile(source, "1024").outcome, SplitOutcome::SplitDone);
    const std::string output = folder / "out";
    win_testing::WriteBytes(output, "the old output");
    const auto before = folder.names();

    {
        const win_testing::HeldFile other(engine::PiecePath(source, 2));
        ASSERT_TRUE(other.held());
        // A held piece must be refused before the output is touched: the old text stays and no new
        // file appears.
        EXPECT_EQ(engine::JoinFiles(source + ".3h0", output).outcome, JoinOutcome::JoinOpenError);
    }
    EXPECT_EQ(win_testing::ReadBytes(output), "the old output");
    EXPECT_EQ(folder.names(), before);

    engine::StopRequest stop;
    engine::JoinOptions options;
    options.stop = &stop;
    std::int64_t seen = 0;
    options.progress = [&](std::int64_t done, std::int64_t) {
        seen = done;
        // The stop comes once 1 MiB has gone through, so the stopped join had already written
        // bytes it must then discard.
        if (done >= (1 << 20))
            stop.request();
    };
    EXPECT_EQ(engine::JoinFiles(source + ".3h0", output, options).outcome,
              JoinOutcome::JoinCancelled);
    EXPECT_GE(seen, 1 << 20) << "stopped with bytes written";
    EXPECT_EQ(win_testing::ReadBytes(output), "the old output");
    EXPECT_EQ(folder.names(), before);
}

// The checks of a set hold on Windows too: a record another program holds is a set in use, as a
// held piece is; a device output (NUL) is written only after the set has been checked.
TEST(WinSplitJoin, ADeviceOutputGetsOnlyACheckedSetAndAHeldRecordIsASetInUse) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    win_testing::WriteBytes(source, win_testing::PatternBytes(8 << 10, 6));
    // 8 KiB in 1-KiB pieces.
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 8 pieces
    {
        // Holding the record with no sharing must make both the join and the verification refuse
        // the set as unopenable, and no output may be made.
        const win_testing::HeldFile other(source + ".3h.xxh128");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(engine::JoinFiles(source + ".3h0", folder / "out").outcome,
                  JoinOutcome::JoinOpenError);
        EXPECT_EQ(engine::VerifySet(source + ".3h0").outcome, JoinOutcome::JoinOpenError);
    }
    EXPECT_FALSE(win_testing::Exists(folder / "out"));
    // The whole set is read before the device gets a byte: progress counts both passes.
    std::int64_t total = 0;
    engine::JoinOptions options;
    options.progress = [&](std::int64_t, std::int64_t all) { total = all; };
    EXPECT_EQ(engine::JoinFiles(source + ".3h0", "NUL", options).outcome, JoinOutcome::JoinDone);
    // 2 × 8192 = 16384: one full read to check the set and one to write it, reported as a single
    // total.
    EXPECT_EQ(total, 2 * (8 << 10));
    std::string damaged = win_testing::ReadBytes(source + ".3h5");
    // One bit flipped in piece 5. The join to NUL must name that piece, by file name alone, as the
    // mismatch.
    damaged[100] ^= 1;
    win_testing::WriteBytes(source + ".3h5", damaged);
    const auto refused = engine::JoinFiles(source + ".3h0", "NUL");
    EXPECT_EQ(refused.outcome, JoinOutcome::PieceMismatch);
    EXPECT_EQ(refused.piece, "a.bin.3h5");
}

TEST(WinSplitJoin, AStoppedSplitRemovesWhatItWrote) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    win_testing::WriteBytes(source, win_testing::PatternBytes(4 << 20, 6));
    engine::StopRequest stop;
    engine::SplitOptions options;
    options.stop = &stop;
    // 4 MiB in 512-KiB pieces, stopped at 2 MiB. With no earlier set, only the source may remain.
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done >= (2 << 20))
            stop.request();
    };
    EXPECT_EQ(engine::SplitFile(source, "512", options).outcome, SplitOutcome::SplitCancelled);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.bin"});
}

TEST(WinSplitJoin, TheSourceAndThePiecesAreHeldWhileTheActionRuns) {
    TempFolder folder;
    const std::string source = folder / "a.bin";
    win_testing::WriteBytes(source, win_testing::PatternBytes(4 << 20, 7));
    bool sourceOpenable = true;
    engine::SplitOptions split;
    split.progress = [&](std::int64_t, std::int64_t) {
        // Starts true and turns false at the first call that cannot open the source; && stops any
        // further tries. If progress were never called it would stay true and the test would fail.
        sourceOpenable = sourceOpenable && win_testing::OpenableForReading(source);
    };
    ASSERT_EQ(engine::SplitFile(source, "1024", split).outcome, SplitOutcome::SplitDone);
    EXPECT_FALSE(sourceOpenable);

    bool pieceOpenable = false;
    int looked = 0;
    engine::JoinOptions join;
    join.progress = [&](std::int64_t done, std::int64_t) {
        // The piece the last bytes came from is still open.
        if (done > 0 && done < (4 << 20)) {
            ++looked;
            pieceOpenable = pieceOpenable || win_testing::OpenableForReading(
                                                 engine::PiecePath(source, (done - 1) >> 20));
        }
    };
    ASSERT_EQ(engine::JoinFiles(source + ".3h0", folder / "out", join).outcome,
              JoinOutcome::JoinDone);
    EXPECT_GT(looked, 0) << "no look while a piece was being read";
    // Every look must have found its piece held, and looked > 0 proves there was at least one
    // look.
    EXPECT_FALSE(pieceOpenable);
}

} // namespace
