/*
 * Checks SplitFile: how the size text becomes a piece size, the exact set of pieces written, and
 * which stale entries are removed or kept. It also checks the refusals and errors that must leave
 * the folder as it was. Further tests cover links, FIFOs, locked, changing or deeply nested
 * sources, and permissions. The staged tests cover splitting over an earlier set: new pieces go
 * into a staging folder and are put in place last, so a failed write, a cancel, a name taken
 * meanwhile or an exception from a progress or stage callback leaves the earlier set joinable.
 * Most tests compare the folder's listing before and after a split.
 */
#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "file_size_limit.h"
#include "mounts.h"
#include "platform/file_functions.h"
#include "platform/locale_facts.h"
#include "platform/str_to_float.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::SplitFile;
using engine::SplitOutcome;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class SplitTest : public ::testing::Test {
protected:
    // The size texts below use a point as separator unless a test sets another.
    void SetUp() override { platform::SetDecimalSeparator("."); }
    // Clears the open-refusal hook, so one test's refused paths do not carry into the next.
    void TearDown() override { platform::SetOpenRefusalForTests({}); }

    // Checks that the pieces of `source` are exactly the set for `pieceSize`, and nothing more.
    void expectPieceSet(const std::string& source, const std::string& bytes,
                        std::size_t pieceSize) {
        // Walks the source in steps of pieceSize: piece i must hold the bytes from i * pieceSize
        // on, and the last piece may be shorter.
        std::size_t i = 0;
        for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize, ++i) {
            const std::string piece = engine::PiecePath(source, static_cast<std::int64_t>(i));
            ASSERT_TRUE(fs::exists(piece)) << piece;
            EXPECT_TRUE(ReadFile(piece) == bytes.substr(offset, pieceSize)) << piece;
        }
        // After the loop, i is the piece count, so the next name must be free; for an empty
        // source, that name is piece 0.
        EXPECT_FALSE(fs::exists(engine::PiecePath(source, static_cast<std::int64_t>(i))));
    }

    TempFolder folder;
};

TEST_F(SplitTest, CutsIntoPiecesOfTheRequestedKilobytes) {
    // Size in KB times 1024, with the fraction dropped. "1.5" gives 1536, and 5000 bytes make four
    // pieces (3 * 1536 = 4608, with 392 left). "0.001" gives 1.024, so 1 byte. " 12 " is read
    // despite its spaces. A dangling "1e" counts as 1. "1953124" gives 1999998976, while 1953125,
    // which gives 2000000000, is refused below. An empty source gives no pieces.
    const struct {
        std::size_t sourceSize;
        const char* sizeText;
        std::int32_t pieceSize;
        std::int64_t pieces;
    } cases[] = {
        {5000, "2", 2048, 3}, {5000, "1.5", 1536, 4},       {30000, " 12 ", 12288, 3},
        {5, "0.001", 1, 5},   {3000, "1e", 1024, 3},        {4096, "2", 2048, 2},
        {0, "2", 2048, 0},    {2000000, "1e3", 1024000, 2}, {100, "1953124", 1999998976, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeText);
        TempFolder here;
        const std::string source = here / "movie.avi";
        const std::string bytes = PatternBytes(c.sourceSize);
        WriteFile(source, bytes);

        const auto report = SplitFile(source, c.sizeText);
        EXPECT_EQ(report.outcome, SplitOutcome::SplitDone);
        EXPECT_EQ(report.pieceSize, c.pieceSize);
        EXPECT_EQ(report.pieceCount, c.pieces);
        expectPieceSet(source, bytes, static_cast<std::size_t>(c.pieceSize));
        // The source is left as it was.
        EXPECT_TRUE(ReadFile(source) == bytes);
    }
}

TEST_F(SplitTest, RefusalsTouchNothing) {
    const std::string source = folder / "data";
    WriteFile(source, PatternBytes(3000));
    fs::create_directory(folder / "a folder");
    const auto before = folder.names();

    // Each case must be refused with no pieces counted and the listing unchanged. An empty path is
    // reported before an empty size, "." reads as zero, and a path of spaces is not taken as empty
    // but fails to open.
    const struct {
        std::string path;
        const char* sizeText;
        SplitOutcome outcome;
    } cases[] = {
        {"", "2", SplitOutcome::NoSplitFile},
        {"", "", SplitOutcome::NoSplitFile},
        {source, "", SplitOutcome::NoSplitSize},
        {source, "1953125", SplitOutcome::PieceTooLarge},
        {source, "1e30", SplitOutcome::PieceTooLarge},
        {source, "4294967296", SplitOutcome::PieceTooLarge},
        {source, ".", SplitOutcome::PieceTooSmall},
        {source, "0", SplitOutcome::PieceTooSmall},
        {source, "-5", SplitOutcome::PieceTooSmall},
        {source, "0.0009", SplitOutcome::PieceTooSmall},
        {source, "-1e30", SplitOutcome::PieceTooSmall},
        {folder / "missing", "2", SplitOutcome::SplitOpenError},
        {"   ", "2", SplitOutcome::SplitOpenError},
        {folder / "a folder", "2", SplitOutcome::SplitOpenError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.path + "' '" + c.sizeText + "'");
        const auto report = SplitFile(c.path, c.sizeText);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.pieceCount, 0);
        EXPECT_EQ(folder.names(), before);
    }
}

// A size that is not a number throws before the source is looked at, even when the source does not
// exist, and nothing is created. With a point as separator, "1,5" is not a number.
TEST_F(SplitTest, ASizeThatIsNoNumberRaisesTheConversionErrorBeforeTheSourceIsLookedAt) {
    const char* sizes[] = {"12KB", "  ", "1,5"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_THROW(SplitFile(folder / "missing", size), platform::EConvertError);
        EXPECT_TRUE(folder.names().empty());
    }
}

TEST_F(SplitTest, CommaIsTheSeparatorWhereTheRegionSaysSo) {
    const std::string source = folder / "f";
    const std::string bytes = PatternBytes(4000);
    WriteFile(source, bytes);
    // With a comma as separator, "1,5" is 1.5 KB, or 1536 bytes, and 4000 bytes give pieces of
    // 1536, 1536 and 928.
    platform::SetDecimalSeparator(",");
    const auto report = SplitFile(source, "1,5");
    // Restored straight after the call, so the checks and later tests read sizes with a point.
    platform::SetDecimalSeparator(".");
    EXPECT_EQ(report.outcome, SplitOutcome::SplitDone);
    expectPieceSet(source, bytes, 1536);
}

TEST_F(SplitTest, ResplittingReplacesPiecesAndRemovesEveryStalePiece) {
    const std::string source = folder / "a.tar.gz";
    const std::string bytes = PatternBytes(5000);
    WriteFile(source, bytes);
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // five pieces
    // With five pieces (0 to 4), piece 6 leaves a gap at 5.
    WriteFile(engine::PiecePath(source, 6), "beyond a gap: the join would call the set broken");
    WriteFile(source + ".3h07", "not a piece name: the number is written another way");
    // A dangling link whose target may appear later would then lengthen the set.
    fs::create_symlink(folder / "comes later", engine::PiecePath(source, 9));
    // This name belongs to the set of a.tar, not of a.tar.gz, and must stay.
    WriteFile(folder / "a.tar.3h9", "another set");
    fs::create_directory(engine::PiecePath(source, 8)); // a folder is no piece

    // Resplitting in 1 KB pieces removes piece 6 and the link at piece 9, but keeps the folder at
    // piece 8 and the other names.
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    expectPieceSet(source, bytes, 1024);
    EXPECT_FALSE(fs::exists(engine::PiecePath(source, 6)));

    // 2 KB pieces give three pieces (0 to 2), so pieces 3 and 4 of the previous set go.
    ASSERT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
    expectPieceSet(source, bytes, 2048);
    // Besides the source, the record and three pieces, what remains is the other set's piece, the
    // name with a leading zero and the folder at piece 8.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"a.tar.3h9", "a.tar.gz", "a.tar.gz.3h.xxh128",
                                        "a.tar.gz.3h0", "a.tar.gz.3h07", "a.tar.gz.3h1",
                                        "a.tar.gz.3h2", "a.tar.gz.3h8"}));
}

TEST_F(SplitTest, WhateverHoldsAPieceNameIsReplacedNeverWrittenThrough) {
    TempFolder elsewhere;
    const std::string victim = elsewhere / "victim";
    const std::string bytes = PatternBytes(5000);
    // Each case puts a link, a hard link or a FIFO at a piece name before 5000 bytes are split
    // into three 2 KB pieces. Each name must end up holding a new file, never a write through the
    // old entry.
    const struct {
        const char* name;
        std::function<void(const std::string& source)> prepare;
    } cases[] = {
        {"link to a file elsewhere",
         [&](const std::string& s) { fs::create_symlink(victim, engine::PiecePath(s, 1)); }},
        {"dangling link out of the folder",
         [&](const std::string& s) {
             fs::create_symlink(elsewhere / "created", engine::PiecePath(s, 2));
         }},
        {"link to the source",
         [&](const std::string& s) { fs::create_symlink(s, engine::PiecePath(s, 0)); }},
        {"hard link to the source",
         [&](const std::string& s) { fs::create_hard_link(s, engine::PiecePath(s, 2)); }},
        {"pieces hard-linked to each other",
         [&](const std::string& s) {
             WriteFile(engine::PiecePath(s, 1), "old");
             fs::create_hard_link(engine::PiecePath(s, 1), engine::PiecePath(s, 2));
         }},
        {"a piece linked to another",
         [&](const std::string& s) {
             WriteFile(engine::PiecePath(s, 2), "old");
             fs::create_symlink(engine::PiecePath(s, 2), engine::PiecePath(s, 1));
         }},
        {"FIFO", [&](const std::string& s) { ::mkfifo(engine::PiecePath(s, 1).c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const std::string source = here / "s";
        WriteFile(source, bytes);
        WriteFile(victim, "must stay");
        c.prepare(source);

        EXPECT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
        expectPieceSet(source, bytes, 2048);
        // Each of pieces 0 to 2 must be a regular file in itself, not a link to one, with a single
        // hard link.
        for (int i = 0; i < 3; ++i) {
            const std::string piece = engine::PiecePath(source, i);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(piece))) << piece;
            EXPECT_EQ(fs::hard_link_count(piece), 1u) << piece;
        }
        EXPECT_TRUE(ReadFile(source) == bytes);
        // The file a link led to keeps its content, and nothing appears in the other folder, not
        // even at the dangling link's target.
        EXPECT_EQ(ReadFile(victim), "must stay");
        EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"victim"});
    }
}

TEST_F(SplitTest, ASourceReachedThroughALinkToItsOwnPieceNameIsRefused) {
    // Replacing or removing that name would take the source's bytes with it.
    const std::string bytes = PatternBytes(5000);
    // In each case, f/s is a relative symlink to a file whose name is one of s's piece names, so
    // splitting s would replace or remove its own source.
    const struct {
        const char* name;
        int number;
        bool throughLinkedFolder; // the source named through a folder link, the link relative
    } cases[] = {{"piece 0", 0, false},
                 {"piece 1", 1, false},
                 {"a stale number", 7, false},
                 {"through a linked folder", 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        fs::create_directory(here / "f");
        const std::string real = engine::PiecePath(here / "f/s", c.number);
        WriteFile(real, bytes);
        // The target is relative, so it resolves inside f whichever path names the source.
        fs::create_symlink(fs::path(real).filename(), here / "f/s");
        fs::create_directory_symlink("f", here / "linked");
        const std::string source = c.throughLinkedFolder ? here / "linked/s" : here / "f/s";
        EXPECT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SourceIsPiece);
        // Only the link and the real file remain in f.
        EXPECT_EQ(std::distance(fs::directory_iterator(here / "f"), {}), 2);
        EXPECT_TRUE(ReadFile(real) == bytes);
    }
}

TEST_F(SplitTest, ASourceWhosePathIsTooLongToResolveIsStillCheckedAgainstItsPieces) {
    // Past PATH_MAX a path cannot be resolved as a whole; the check must not give up there.
    const auto saved = fs::current_path();
    // The path is built one level at a time with relative names: 22 levels of 200 characters come
    // to more than 4400 bytes.
    fs::current_path(folder.path());
    const std::string level(200, 'd');
    for (int depth = 0; depth < 22; ++depth) {
        fs::create_directory(level);
        fs::current_path(level);
    }
    // The link data points to one of its own piece names.
    WriteFile("data.3h5", PatternBytes(3000));
    fs::create_symlink("data.3h5", "data");
    // Given as a relative name from the deep working folder.
    const auto outcome = SplitFile("data", "1").outcome;
    const bool sourceKept = fs::file_size("data.3h5") == 3000;
    // The results are taken first, and the working folder is restored before any check runs.
    fs::current_path(saved);
    EXPECT_EQ(outcome, SplitOutcome::SourceIsPiece);
    EXPECT_TRUE(sourceKept);
}

TEST_F(SplitTest, PiecesTakeTheSourcesPermissionsUnderTheUmask) {
    const std::string source = folder / "private";
    WriteFile(source, PatternBytes(3000));
    // Under umask 022, a source of 0666 gives pieces of 0644, while 0600, 0640 and 0755 come
    // through unchanged.
    const mode_t saved = ::umask(022);
    for (const unsigned mode : {0600u, 0640u, 0755u, 0666u}) {
        SCOPED_TRACE(mode);
        ::chmod(source.c_str(), mode);
        ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        for (int i = 0; i < 3; ++i) {
            struct stat st {};
            ::stat(engine::PiecePath(source, i).c_str(), &st);
            EXPECT_EQ(st.st_mode & 07777, mode & ~022u);
        }
    }
    ::umask(saved);
}

TEST_F(SplitTest, OnlyRegularFilesAndBlockDevicesAreSourcesAndNothingBlocks) {
    // A FIFO, character devices and /proc files are each refused as open errors without blocking.
    // Nothing appears in the folder or beside /dev/zero.
    const std::string fifo = folder / "fifo";
    ::mkfifo(fifo.c_str(), 0644);
    // /proc/self/status says it is empty and holds bytes; pagemap refuses a one-byte read.
    for (const std::string& source :
         {fifo, std::string("/dev/zero"), std::string("/dev/null"),
          std::string("/proc/self/status"), std::string("/proc/self/pagemap")}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitOpenError);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"fifo"});
    EXPECT_FALSE(fs::exists("/dev/zero.3h0"));
}

TEST_F(SplitTest, ASourceAnotherActionHoldsIsAnOpenError) {
    const std::string source = folder / "held";
    WriteFile(source, PatternBytes(3000));
    // A separate descriptor holds an exclusive flock on the source. While it lasts the split fails
    // to open; once it is closed, the same split runs.
    const int holder = ::open(source.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitOpenError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"held"});
    ::close(holder);
    EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
}

TEST_F(SplitTest, TheEntryPointIsNamedLastAndAnEarlierSetStaysWholeUntilThen) {
    const std::string source = folder / "m";
    WriteFile(source, PatternBytes(8000));
    // No earlier set: pieces go to their names as they are written, the entry point last.
    std::vector<bool> firstPieceSeen;
    // 8000 bytes in 512-byte pieces is 16 pieces; progress comes 16 times, and piece 0 does not
    // exist at any of them.
    engine::SplitOptions options;
    options.progress = [&](std::int64_t, std::int64_t) {
        firstPieceSeen.push_back(fs::exists(engine::PiecePath(source, 0)));
    };
    ASSERT_EQ(SplitFile(source, "0.5", options).outcome, SplitOutcome::SplitDone); // 16 pieces
    EXPECT_EQ(firstPieceSeen, std::vector<bool>(16, false));

    // An earlier set: while the new one is written, the earlier one is as it was, record and
    // all, so a split that does not finish leaves it joinable.
    const auto earlier = folder.names();
    std::vector<bool> earlierSetWhole;
    options.progress = [&](std::int64_t, std::int64_t) {
        // At each call, the folder holds the earlier names plus one staging entry, and the earlier
        // piece 15 still holds the source's last 320 bytes.
        earlierSetWhole.push_back(folder.names().size() == earlier.size() + 1 && // + staging
                                  ReadFile(engine::PiecePath(source, 15)) ==
                                      PatternBytes(8000).substr(15 * 512));
    };
    ASSERT_EQ(SplitFile(source, "1", options).outcome, SplitOutcome::SplitDone);
    // Eight calls for eight 1 KB pieces, each of which sees the earlier set whole.
    EXPECT_EQ(earlierSetWhole, std::vector<bool>(8, true));
    expectPieceSet(source, PatternBytes(8000), 1024);
    EXPECT_EQ(folder.names().size(), 10u); // source, record, eight pieces: no staging left
}

TEST_F(SplitTest, ACancelledSplitLeavesNoPieces) {
    const std::string source = folder / "c";
    const std::string bytes = PatternBytes(10000);
    WriteFile(source, bytes);
    // Stops at the first or the fifth progress call; no call follows the stop.
    for (const int stopAfter : {1, 5}) {
        SCOPED_TRACE(stopAfter);
        engine::StopRequest stop;
        engine::SplitOptions options;
        options.stop = &stop;
        int calls = 0;
        options.progress = [&](std::int64_t, std::int64_t) {
            if (++calls == stopAfter)
                stop.request();
        };
        EXPECT_EQ(SplitFile(source, "1", options).outcome, SplitOutcome::SplitCancelled);
        EXPECT_EQ(calls, stopAfter);
        // Only the source is left.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"c"});
        EXPECT_TRUE(ReadFile(source) == bytes);
    }
}

TEST_F(SplitTest, AFailedWriteLeavesNoPieces) {
    const std::string source = folder / "big";
    WriteFile(source, PatternBytes(40000));
    {
        // Writes past 5000 bytes fail, so the first 8 KB piece cannot be written in full.
        testing_support::FileSizeLimit limit(5000);
        EXPECT_EQ(SplitFile(source, "8").outcome, SplitOutcome::SplitWriteError);
    }
    // With the limit gone, only the source remains.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"big"});
}

TEST_F(SplitTest, APieceNameTakenByAFolderFailsAndRemovesWhatWasWritten) {
    const std::string source = folder / "v";
    WriteFile(source, PatternBytes(5000));
    // With a folder at piece 1, the split fails, and what it wrote is removed; the folder stays
    // and no record is left.
    fs::create_directory(engine::PiecePath(source, 1));
    EXPECT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitWriteError);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"v", "v.3h1"}));

    fs::remove(engine::PiecePath(source, 1));
    // The same holds with the folder at piece 0.
    fs::create_directory(engine::PiecePath(source, 0));
    EXPECT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitWriteError);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"v", "v.3h0"}));
}

TEST_F(SplitTest, ASourceThatShrinksWhileBeingCutHasChanged) {
    const std::string source = folder / "shrinking";
    // 5 << 20 is 5 MiB. Once 1 MiB is done, the source is cut to 3 << 19, or 1.5 MiB, so the split
    // cannot read the bytes it expected.
    WriteFile(source, PatternBytes(5 << 20));
    engine::SplitOptions options;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done >= (1 << 20))
            ::truncate(source.c_str(), 3 << 19);
    };
    const struct {
        bool kernel;
        const char* sizeText; // small pieces are served from a read-ahead buffer
    } cases[] = {{true, "1024"}, {false, "1024"}, {true, "16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeText);
        options.kernelCopy = c.kernel;
        // The source is written again at full size before each case.
        WriteFile(source, PatternBytes(5 << 20));
        const auto report = SplitFile(source, c.sizeText, options);
        EXPECT_EQ(report.outcome, SplitOutcome::SourceChanged);
        // The report names the source, and nothing of the split is left.
        EXPECT_EQ(report.piece, source);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"shrinking"});
    }
}

TEST_F(SplitTest, ASourceThatCannotBeOpenedIsAnOpenError) {
    const std::string source = folder / "locked";
    WriteFile(source, PatternBytes(100));
    // The hook refuses to open this one path.
    platform::SetOpenRefusalForTests([&](const std::string& path) { return path == source; });
    EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitOpenError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"locked"});
}

TEST_F(SplitTest, ReportsProgressUpToTheSourceSize) {
    const std::string source = folder / "p";
    WriteFile(source, PatternBytes(10000));
    std::int64_t lastDone = -1, lastTotal = -1;
    engine::SplitOptions options;
    options.progress = [&](std::int64_t done, std::int64_t total) {
        // Each call must report more done than the last, and the final call reports 10000 of
        // 10000.
        EXPECT_GT(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    ASSERT_EQ(SplitFile(source, "3", options).outcome, SplitOutcome::SplitDone);
    EXPECT_EQ(lastDone, 10000);
    EXPECT_EQ(lastTotal, 10000);
}

} // namespace

namespace {

// Same fixture, for splits that replace an earlier set through a staging folder.
class StagedSplitTest : public SplitTest {};

TEST_F(StagedSplitTest, AFolderAtANameTheNewSetNeedsIsFoundBeforeTheEarlierSetIsTouched) {
    const std::string source = folder / "f";
    WriteFile(source, PatternBytes(4000));
    // 4000 bytes in 2 KB pieces: two pieces plus the record.
    ASSERT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone); // two pieces
    // A 1 KB split needs pieces 0 to 3 and the record; a folder at piece 3 or at the record's name
    // blocks one of them.
    for (const std::string& blocker : {engine::PiecePath(source, 3), source + ".3h.xxh128"}) {
        SCOPED_TRACE(blocker);
        // The earlier record is removed so that the folder can take its name.
        if (blocker.find("xxh128") != std::string::npos)
            fs::remove(blocker);
        fs::create_directory(blocker);
        const auto before = folder.names();
        const std::string first = ReadFile(engine::PiecePath(source, 0));
        // The blocking folder is found before the earlier set is touched: the listing and piece 0
        // stay the same.
        EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitWriteError); // four pieces
        EXPECT_EQ(folder.names(), before);
        EXPECT_TRUE(ReadFile(engine::PiecePath(source, 0)) == first);
        fs::remove(blocker);
    }
}

TEST_F(StagedSplitTest, ANameTooLongForTheRecordGivesASetWithoutOne) {
    // 250 bytes: the pieces' names fit in 255, the record's does not.
    const std::string source = folder / std::string(250, 'n');
    WriteFile(source, PatternBytes(3000));
    // A piece name adds four bytes (254 in all); the record's name adds ten (260).
    for (int round = 0; round < 2; ++round) { // the second round finds an earlier set
        EXPECT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        expectPieceSet(source, PatternBytes(3000), 1024);
        // The source and three pieces, with no record; the second round must leave no earlier
        // record or staging entry either.
        EXPECT_EQ(folder.names().size(), 4u);
        // Without a record, the join goes by the set's shape.
        EXPECT_EQ(engine::JoinFiles(engine::PiecePath(source, 0), folder / "out").outcome,
                  engine::JoinOutcome::JoinDone);
        EXPECT_TRUE(ReadFile(folder / "out") == PatternBytes(3000));
        fs::remove(folder / "out");
    }
}

TEST_F(StagedSplitTest, AStagingFolderWhoseSplitStillRunsIsLeftAlone) {
    const std::string source = folder / "s";
    WriteFile(source, PatternBytes(3000));
    // Two folders named as a split of `s` would name them: one abandoned, one still locked.
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    engine::SplitOptions options;
    std::string staging;
    // Notes the staging folder's name while this split runs; it has been removed by the time the
    // split ends.
    options.progress = [&](std::int64_t, std::int64_t) {
        for (const auto& name : folder.names())
            if (name.rfind(".kerbolo-", 0) == 0)
                staging = name;
    };
    ASSERT_EQ(SplitFile(source, "1", options).outcome, SplitOutcome::SplitDone);
    ASSERT_FALSE(staging.empty());
    // The staging name is used again for a leftover folder that holds a piece, as if its split had
    // ended without removing it.
    const std::string abandoned = folder / staging;
    // The same name with its last eight characters replaced, for a folder that is kept locked
    // below, as if its split were still running.
    const std::string live = folder / (staging.substr(0, staging.size() - 8) + "0000aaaa");
    for (const std::string& path : {abandoned, live}) {
        fs::create_directory(path);
        WriteFile(path + "/3", "a piece");
    }
    // And a link named as one leads to a folder the removal must not reach.
    fs::create_directory(folder / "victim");
    WriteFile(folder / "victim/kept", "not the split's");
    // A symlink, named like a staging folder, to a folder outside.
    const std::string link = folder / (staging.substr(0, staging.size() - 8) + "0000bbbb");
    fs::create_directory_symlink(folder / "victim", link);
    // An exclusive flock on the live folder.
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // One killed while it put its set in place holds earlier pieces: it is kept, not removed.
    const std::string killedPlacing = folder / (staging.substr(0, staging.size() - 8) + "0000cccc");
    fs::create_directory(killedPlacing);
    WriteFile(killedPlacing + "/earlier--1", "an earlier entry point");
    // The third split removes the abandoned folder and the one killed while placing. It leaves the
    // locked one and does not follow the link.
    ASSERT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(killedPlacing));
    // The killed folder's earlier entry point survives under a kept name. That name is built from
    // the staging name with its 9-character prefix and its last 8 characters cut off, ending in
    // the same 0000cccc.
    const std::string kept = folder / (".kerbolo-kept-" + staging.substr(9, staging.size() - 17) +
                                       "0000cccc/earlier--1");
    EXPECT_EQ(ReadFile(kept), "an earlier entry point");
    EXPECT_TRUE(fs::exists(live + "/3"));
    EXPECT_TRUE(fs::exists(folder / "victim/kept"));
    ::close(held);
}

} // namespace

namespace {

TEST_F(StagedSplitTest, APieceThatCannotTakeItsNameUndoesThePlacementAndKeepsTheEarlierSet) {
    const std::string source = folder / "f";
    WriteFile(source, PatternBytes(4000));
    // Four 1 KB pieces plus the record.
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // four pieces
    WriteFile(folder / "elsewhere", "mounted");
    const auto before = folder.names();
    std::vector<std::string> earlier;
    // The contents of every earlier entry, the mounted file included, for comparison afterwards.
    for (const auto& name : before)
        earlier.push_back(ReadFile(folder / name));
    {
        // A file mounted over piece 2: no rename replaces it (EBUSY), long after the writing.
        const auto mount =
            testing_support::Mount::Bind(folder / "elsewhere", engine::PiecePath(source, 2));
        if (!mount.ok())
            GTEST_SKIP() << mount.why();
        // 4000 bytes in 512-byte pieces is 8 pieces; piece 2's name cannot be replaced, so the
        // split undoes its placement.
        EXPECT_EQ(SplitFile(source, "0.5").outcome, SplitOutcome::SplitWriteError); // 8 pieces
        EXPECT_EQ(folder.names(), before);
    }
    // Compared after the mount is gone.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(ReadFile(folder / before[i]) == earlier[i]) << before[i];
    // The earlier set still verifies.
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome,
              engine::JoinOutcome::JoinDone);
}

} // namespace

namespace {

TEST_F(StagedSplitTest, ANameTakenWhileTheSplitRunsIsNotReplacedAndTheEarlierSetStays) {
    // On this disk (pieces swap with earlier ones) and on exFAT (no swapping: earlier pieces step
    // aside first), a file or a folder that appears at a name of the new set makes the split give
    // way, and the undone placement leaves the earlier set as it was.
    TempFolder mountFolder;
    fs::create_directory(mountFolder / "m");
    // The exFAT image is optional; without it, only the folder on this disk is used.
    auto exfat = testing_support::Mount::Exfat(mountFolder / "image", mountFolder / "m", 64);
    std::vector<std::string> places{folder.path().string()};
    if (exfat.ok())
        places.push_back(mountFolder / "m");
    else
        std::printf("exFAT case skipped: %s\n", exfat.why().c_str());
    for (const std::string& place : places) {
        for (const bool folderAppears : {false, true}) {
            SCOPED_TRACE(place + (folderAppears ? ", a folder" : ", a file"));
            const std::string source = place + "/f";
            // Clears the place, including any staging leftovers, so each run starts from nothing.
            for (const auto& entry : fs::directory_iterator(place))
                fs::remove_all(entry.path());
            WriteFile(source, PatternBytes(5000));
            ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // five pieces
            // 0.1 KB pieces are 102 bytes, so 5000 bytes make 50 pieces (49 of 102 bytes and one
            // of 2), and piece 40 is a name of the new set.
            const std::string foreign = engine::PiecePath(source, 40);
            engine::SplitOptions options;
            bool appeared = false;
            options.progress = [&](std::int64_t done, std::int64_t) {
                // Once 2000 bytes are written, the foreign entry appears, and it appears only
                // once.
                if (done < 2000 || appeared)
                    return;
                appeared = true;
                if (folderAppears)
                    fs::create_directory(foreign);
                else
                    WriteFile(foreign, "another program's file");
            };
            std::vector<std::string> earlier;
            for (int i = 0; i < 5; ++i)
                earlier.push_back(ReadFile(engine::PiecePath(source, i)));
            // The split gives way with a write error rather than replace the foreign entry.
            EXPECT_EQ(SplitFile(source, "0.1", options).outcome, SplitOutcome::SplitWriteError);
            EXPECT_TRUE(appeared);
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(ReadFile(engine::PiecePath(source, i)) ==
                            earlier[static_cast<std::size_t>(i)])
                    << i;
            if (!folderAppears) {
                EXPECT_EQ(ReadFile(foreign), "another program's file");
            }
            EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome,
                      engine::JoinOutcome::JoinDone);
            std::size_t entries = 0;
            // Counts the entries that do not start with the staging prefix.
            for (const auto& entry : fs::directory_iterator(place))
                entries += entry.path().filename().string().rfind(".kerbolo-", 0) != 0;
            EXPECT_EQ(entries, 8u); // the source, the record, five pieces, the foreign entry
            // Removed so that the next run starts with an empty place.
            fs::remove_all(foreign);
        }
    }
}

} // namespace

namespace {

// What a window's progress view may throw (out of memory, a fault of its own) passes through a
// split to the window's error box; the files are left as a failure or a kill would leave them.
struct ViewFault {};

TEST_F(StagedSplitTest, AnExceptionWhileThePiecesAreWrittenLeavesNoneOfThem) {
    for (const bool earlierSet : {false, true}) {
        SCOPED_TRACE(earlierSet ? "over an earlier set" : "a first split");
        TempFolder here;
        const std::string source = here / "e";
        WriteFile(source, PatternBytes(5000));
        // The earlier set is three 2 KB pieces and the record.
        if (earlierSet) {
            ASSERT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
        }
        const auto before = here.names();
        engine::SplitOptions options;
        options.progress = [](std::int64_t done, std::int64_t) {
            // Thrown once 3000 bytes are written. SplitFile lets it pass, and the listing must
            // still be as before.
            if (done >= 3000)
                throw ViewFault{};
        };
        EXPECT_THROW(SplitFile(source, "1", options), ViewFault);
        EXPECT_EQ(here.names(), before);
    }
}

// A view that throws while it is told the clean-up's count (after a cancel) still has every piece
// removed before its exception reaches the window.
TEST_F(StagedSplitTest, AnExceptionWhileTheWrittenPiecesAreRemovedLeavesNoneOfThem) {
    for (const bool earlierSet : {false, true}) {
        SCOPED_TRACE(earlierSet ? "over an earlier set" : "a first split");
        TempFolder here;
        const std::string source = here / "r";
        WriteFile(source, PatternBytes(5000));
        if (earlierSet) {
            ASSERT_EQ(SplitFile(source, "2").outcome, SplitOutcome::SplitDone);
        }
        const auto before = here.names();
        engine::StopRequest stop;
        engine::SplitOptions options;
        options.stop = &stop;
        // Stops at 3000 bytes; the stage callback then throws as soon as the removal of the
        // written pieces is reported.
        options.progress = [&stop](std::int64_t done, std::int64_t) {
            if (done >= 3000)
                stop.request();
        };
        options.stage = [](engine::Stage stage, std::int64_t, std::int64_t) {
            if (stage == engine::Stage::RemovingWritten)
                throw ViewFault{};
        };
        EXPECT_THROW(SplitFile(source, "1", options), ViewFault);
        // Every written piece was removed all the same.
        EXPECT_EQ(here.names(), before);
    }
}

TEST_F(StagedSplitTest, AnExceptionBeforeAnyEarlierFileSteppedAsideLeavesNoNewPiece) {
    // An earlier set of pieces beyond the new count only: the new pieces take free names first.
    const std::string source = folder / "b";
    WriteFile(source, PatternBytes(5000));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    // Removing pieces 0 to 2 and the record leaves pieces 3 and 4, so the three new pieces need
    // only names that are free.
    for (const std::string& gone : {engine::PiecePath(source, 0), engine::PiecePath(source, 1),
                                    engine::PiecePath(source, 2), source + ".3h.xxh128"})
        fs::remove(gone);
    // A new 3000-byte source gives three 1 KB pieces.
    WriteFile(source, PatternBytes(3000, 2));
    const auto before = folder.names();
    engine::SplitOptions options;
    options.stage = [](engine::Stage stage, std::int64_t done, std::int64_t) {
        // Thrown when placing reports its first piece done.
        if (stage == engine::Stage::PlacingPieces && done == 1)
            throw ViewFault{};
    };
    EXPECT_THROW(SplitFile(source, "1", options), ViewFault);
    // Its result is not checked. Afterwards only the source and pieces 3 and 4 may remain.
    engine::VerifySet(engine::PiecePath(source, 3)); // the next action on the name
    EXPECT_EQ(folder.names(), before);
}

TEST_F(StagedSplitTest, AnExceptionWhileTheSetIsPutInPlaceLosesNoEarlierPiece) {
    const std::string source = folder / "p";
    WriteFile(source, PatternBytes(5000));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // five pieces
    std::vector<std::string> earlier;
    for (int i = 0; i < 5; ++i)
        earlier.push_back(ReadFile(engine::PiecePath(source, i)));
    engine::SplitOptions options;
    options.stage = [](engine::Stage stage, std::int64_t done, std::int64_t) {
        // Thrown when placing reports three done, while the new set is three 2 KB pieces.
        if (stage == engine::Stage::PlacingPieces && done == 3)
            throw ViewFault{};
    };
    EXPECT_THROW(SplitFile(source, "2", options), ViewFault); // three pieces
    // The next action on the name finishes the placement as it would after a kill: not marked
    // done, it is rolled back.
    EXPECT_EQ(engine::VerifySet(engine::PiecePath(source, 0)).outcome,
              engine::JoinOutcome::JoinDone);
    // All five earlier pieces read back as they were.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ReadFile(engine::PiecePath(source, i)) == earlier[static_cast<std::size_t>(i)])
            << i;
    // No staging entry is left in the folder.
    for (const auto& name : folder.names())
        EXPECT_NE(name.rfind(".kerbolo-", 0), 0u) << name;
}

} // namespace
