#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "engine/staging_folder.h"
#include "file_size_limit.h"
#include "platform/file_functions.h"
#include "temp_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using engine::JoinFiles;
using engine::JoinOutcome;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class JoinTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetOpenRefusalForTests({}); }

    // Writes x.3h0 .. x.3h<count-1>, each with its own bytes, shaped as a split makes them.
    void makePieces(const std::string& source, int count) {
        for (int i = 0; i < count; ++i)
            WriteFile(engine::PiecePath(source, i), contentOf(i));
    }
    static std::string contentOf(int piece) {
        return PatternBytes(1000, static_cast<unsigned>(piece + 1));
    }

    TempFolder folder;
};

TEST_F(JoinTest, RebuildsTheSourceFromItsPieces) {
    const std::string source = folder / "movie.avi";
    const std::string bytes = PatternBytes(5000);
    WriteFile(source, bytes);
    ASSERT_EQ(engine::SplitFile(source, "2").outcome, engine::SplitOutcome::SplitDone);

    const std::string output = folder / "rebuilt.avi";
    const auto report = JoinFiles(engine::PiecePath(source, 0), output);
    EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(report.pieceCount, 3);
    EXPECT_EQ(report.bytes, 5000);
    EXPECT_TRUE(ReadFile(output) == bytes);
}

TEST_F(JoinTest, FollowsTheChainByTheCounter) {
    const struct {
        const char* name;
        int piecesOnDisk;
        std::vector<int> missing;
        const char* first;
        std::vector<int> expected; // -1 stands for the first file itself
    } cases[] = {
        {"leftover piece continues", 4, {}, "x.3h0", {0, 1, 2, 3}},
        {"first without successor", 1, {}, "x.3h0", {0}},
        {"past nine", 12, {}, "x.3h0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        // No piece's own spelling of its number: a file of its own, then the counter's chain.
        {"a number with a leading zero", 4, {}, "x.3h01", {-1, 1, 2, 3}},
        {"an unsplit file of the set's name", 3, {}, "x", {-1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        makePieces(here / "x", c.piecesOnDisk);
        for (int gap : c.missing)
            fs::remove(engine::PiecePath(here / "x", gap));
        const std::string itself = contentOf(9); // the length of a piece: the shape holds
        if (!fs::exists(here / c.first))
            WriteFile(here / c.first, itself);
        std::string expected;
        for (int piece : c.expected)
            expected += piece < 0 ? itself : contentOf(piece);

        const auto report = JoinFiles(here / c.first, here / "out");
        EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
        EXPECT_EQ(report.pieceCount, static_cast<std::int64_t>(c.expected.size()));
        EXPECT_TRUE(ReadFile(here / "out") == expected);
    }
}

TEST_F(JoinTest, AnyPieceOfASetLeadsToTheWholeSetFromItsFirstPiece) {
    const struct {
        const char* name;
        const char* set;   // the source name the pieces are cut from
        int piecesOnDisk;  // pieces 0 .. n-1
        bool firstMissing; // piece 0 removed
        const char* start;
        JoinOutcome outcome;
        const char* piece; // the first piece a refusal names
    } cases[] = {
        {"a middle piece", "x", 6, false, "x.3h3", JoinOutcome::JoinDone, ""},
        {"the last piece", "x", 6, false, "x.3h5", JoinOutcome::JoinDone, ""},
        {"the second piece", "x", 2, false, "x.3h1", JoinOutcome::JoinDone, ""},
        {"a set whose source is named like a piece", "x.3h1", 4, false, "x.3h1.3h2",
         JoinOutcome::JoinDone, ""},
        {"a first piece missing", "x", 6, true, "x.3h4", JoinOutcome::FirstPieceMissing, "x.3h0"},
        {"a first piece missing, from the last", "x", 2, true, "x.3h1",
         JoinOutcome::FirstPieceMissing, "x.3h0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        makePieces(here / c.set, c.piecesOnDisk);
        if (c.firstMissing)
            fs::remove(engine::PiecePath(here / c.set, 0));
        const auto before = here.names();
        for (const bool verify : {false, true}) {
            const auto report = verify ? engine::VerifySet(here / c.start)
                                       : JoinFiles(here / c.start, here / "out");
            EXPECT_EQ(report.outcome, c.outcome) << (verify ? "verify" : "join");
            EXPECT_EQ(report.piece, c.piece);
            if (c.outcome != JoinOutcome::JoinDone) {
                EXPECT_EQ(here.names(), before) << "nothing written";
                continue;
            }
            EXPECT_EQ(report.pieceCount, c.piecesOnDisk);
            EXPECT_EQ(report.firstPiece, engine::PiecePath(here / c.set, 0));
        }
        if (c.outcome == JoinOutcome::JoinDone) {
            std::string whole;
            for (int i = 0; i < c.piecesOnDisk; ++i)
                whole += contentOf(i);
            EXPECT_TRUE(ReadFile(here / "out") == whole);
        }
    }
}

TEST_F(JoinTest, FromAnyPieceABrokenSetIsRefusedAsFromItsFirst) {
    makePieces(folder / "x", 6);
    fs::remove(folder / "x.3h2");
    const auto report = JoinFiles(folder / "x.3h4", folder / "out");
    EXPECT_EQ(report.outcome, JoinOutcome::JoinSetIncomplete);
    EXPECT_EQ(report.piece, "x.3h2");
    EXPECT_FALSE(fs::exists(folder / "out"));
    WriteFile(folder / "x.3h2", "short");
    const auto damaged = engine::VerifySet(folder / "x.3h5");
    EXPECT_EQ(damaged.outcome, JoinOutcome::JoinSetDamaged);
    EXPECT_EQ(damaged.piece, "x.3h2");
}

// Other tools' numbered volumes: NAME.001, NAME.002, ... of `width` digits, 1000 bytes each.
void makeVolumes(const std::string& base, int count, std::size_t width = 3) {
    for (int i = 1; i <= count; ++i)
        WriteFile(engine::VolumePath(base, i, width), PatternBytes(1000, static_cast<unsigned>(i)));
}

TEST_F(JoinTest, NumberedVolumesOfOtherToolsAreJoinedFromTheFirstInOrder) {
    const struct {
        const char* name;
        int volumes;
        std::size_t width;
        std::function<void(const std::string& base)> change;
        const char* start;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t pieceBytes, expectedBytes;
    } cases[] = {
        {"whole, from the first", 12, 3, {}, "a.7z.001", JoinOutcome::JoinDone, "", 0, 0},
        {"from a middle volume", 12, 3, {}, "a.7z.007", JoinOutcome::JoinDone, "", 0, 0},
        {"from the last volume", 12, 3, {}, "a.7z.012", JoinOutcome::JoinDone, "", 0, 0},
        {"four digits", 3, 4, {}, "a.7z.0002", JoinOutcome::JoinDone, "", 0, 0},
        {"a shorter last volume", 3, 3, [](const std::string& b) { WriteFile(b + ".003", "end"); },
         "a.7z.001", JoinOutcome::JoinDone, "", 0, 0},
        {"the first volume missing", 4, 3, [](const std::string& b) { fs::remove(b + ".001"); },
         "a.7z.003", JoinOutcome::FirstPieceMissing, "a.7z.001", 0, 0},
        {"a gap before later volumes", 6, 3, [](const std::string& b) { fs::remove(b + ".004"); },
         "a.7z.001", JoinOutcome::JoinSetIncomplete, "a.7z.004", 0, 0},
        {"a gap, a later one of another width beyond it", 3, 3,
         [](const std::string& b) {
             fs::remove(b + ".003");
             WriteFile(b + ".0004", PatternBytes(1000));
             WriteFile(b + ".1000", PatternBytes(1000));
         },
         "a.7z.002", JoinOutcome::JoinSetIncomplete, "a.7z.003", 0, 0},
        {"only another width's spelling beyond the gap", 3, 3,
         [](const std::string& b) {
             fs::remove(b + ".003");
             WriteFile(b + ".0004", PatternBytes(1000));
         },
         "a.7z.002", JoinOutcome::JoinDone, "", 0, 0},
        {"a short middle volume", 5, 3,
         [](const std::string& b) { WriteFile(b + ".003", "short"); }, "a.7z.001",
         JoinOutcome::JoinSetDamaged, "a.7z.003", 5, 1000},
        {"a long middle volume", 5, 3,
         [](const std::string& b) { WriteFile(b + ".002", PatternBytes(1001)); }, "a.7z.004",
         JoinOutcome::JoinSetDamaged, "a.7z.002", 1001, 1000},
        {"a last volume longer than the first", 4, 3,
         [](const std::string& b) { WriteFile(b + ".004", PatternBytes(1500)); }, "a.7z.001",
         JoinOutcome::JoinSetDamaged, "a.7z.004", 1500, 1000},
        {"an empty last volume", 4, 3, [](const std::string& b) { WriteFile(b + ".004", ""); },
         "a.7z.002", JoinOutcome::JoinSetDamaged, "a.7z.004", 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const std::string base = here / "a.7z";
        makeVolumes(base, c.volumes, c.width);
        if (c.change)
            c.change(base);
        const auto before = here.names();
        const auto report = JoinFiles(here / c.start, here / "out");
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.piece, c.piece);
        EXPECT_EQ(report.pieceBytes, c.pieceBytes);
        EXPECT_EQ(report.expectedBytes, c.expectedBytes);
        EXPECT_EQ(engine::VerifySet(here / c.start).outcome, c.outcome);
        if (c.outcome != JoinOutcome::JoinDone) {
            EXPECT_EQ(here.names(), before);
            continue;
        }
        EXPECT_FALSE(report.checkedAgainstRecord);
        EXPECT_TRUE(report.otherToolsVolumes);
        EXPECT_EQ(report.firstPiece, engine::VolumePath(base, 1, c.width));
        std::string whole;
        int count = 0;
        for (; fs::exists(engine::VolumePath(base, count + 1, c.width)); ++count)
            whole += ReadFile(engine::VolumePath(base, count + 1, c.width));
        EXPECT_EQ(report.pieceCount, count);
        EXPECT_TRUE(ReadFile(here / "out") == whole);
    }
}

TEST_F(JoinTest, VolumesGoOnPastTheirWidthAsTheyWouldBeNumbered) {
    // 7-Zip goes on from .999 to .1000; one byte each, so the thousand files stay small.
    const std::string base = folder / "b.7z";
    std::string whole;
    for (int i = 1; i <= 1001; ++i) {
        const std::string byte(1, static_cast<char>('a' + i % 26));
        WriteFile(engine::VolumePath(base, i, 3), byte);
        whole += byte;
    }
    EXPECT_TRUE(fs::exists(folder / "b.7z.999") && fs::exists(folder / "b.7z.1000") &&
                fs::exists(folder / "b.7z.1001"));
    for (const char* start : {"b.7z.001", "b.7z.500", "b.7z.1000", "b.7z.1001"}) {
        SCOPED_TRACE(start);
        const auto report = JoinFiles(folder / start, folder / "out");
        EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
        EXPECT_EQ(report.pieceCount, 1001);
        EXPECT_TRUE(ReadFile(folder / "out") == whole);
    }
}

TEST_F(JoinTest, NamesThatContinueNoChainAreJoinedAsNamed) {
    // Names of a volume's shape with no set around them: two digits or letters without their
    // first or a neighbour, a volume 0 of three digits alone, an extension of three letters.
    const struct {
        const char* start;
        const char* other; // a file of another form beside it, which the join does not reach
    } cases[] = {
        {"c.01", "c.001"},          {"c.00", "c.001"},         {"c.000", "c.0001"},
        {"movie.avi", "movie.srt"}, {"notes.ab", "notes.aaa"}, {"notes.zaaa", "notes.aaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        TempFolder here;
        WriteFile(here / c.start, "itself, the longer;");
        WriteFile(here / c.other, "a volume that is not reached");
        WriteFile(engine::NextPiecePath(here / c.start, 1), "then its chain");
        const auto report = JoinFiles(here / c.start, here / "out");
        EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
        EXPECT_FALSE(report.otherToolsVolumes);
        EXPECT_EQ(ReadFile(here / "out"), "itself, the longer;then its chain");
    }
}

// GNU split itself, in `folder`: `split OPTIONS p.tar p.tar.` over a source of `size` bytes.
void gnuSplit(const TempFolder& folder, std::int64_t size, const std::string& options) {
    WriteFile(folder / "p.tar", PatternBytes(size, 7));
    const std::string command =
        "cd '" + folder.path().string() + "' && split " + options + " p.tar p.tar.";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool sameBytes(const std::string& a, const std::string& b) {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

TEST_F(JoinTest, GnuSplitsOwnSuffixesAreVolumesJoinedWholeFromAnyOfThem) {
    const struct {
        const char* name;
        const char* options;
        std::int64_t size;
        std::int64_t volumes;
        std::vector<const char*> starts; // the first of them is the first volume
    } cases[] = {
        {"numeric, two digits", "-d -b 1000", 3500, 4, {"p.tar.00", "p.tar.02", "p.tar.03"}},
        {"letters, two", "-b 1000", 3500, 4, {"p.tar.aa", "p.tar.ab", "p.tar.ad"}},
        {"numeric, three digits",
         "-d -a 3 -b 1000",
         3500,
         4,
         {"p.tar.000", "p.tar.001", "p.tar.003"}},
        {"letters, three", "-a 3 -b 1000", 3500, 4, {"p.tar.aaa", "p.tar.aab", "p.tar.aad"}},
        // Without -a split widens the names where two run out.
        {"letters, widened after yz",
         "-b 1",
         700,
         700,
         {"p.tar.aa", "p.tar.yz", "p.tar.zaaa", "p.tar.zabx"}},
        {"numeric, widened after 89 and 9899",
         "-d -b 1",
         1000,
         1000,
         {"p.tar.00", "p.tar.89", "p.tar.9000", "p.tar.9899", "p.tar.990000", "p.tar.990009"}},
        // With -a 2 they do not: .za follows .yz.
        {"letters, two with -a 2 to the last",
         "-a 2 -b 1",
         676,
         676,
         {"p.tar.aa", "p.tar.yz", "p.tar.za", "p.tar.zz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        gnuSplit(here, c.size, c.options);
        for (const char* start : c.starts) {
            SCOPED_TRACE(start);
            ASSERT_TRUE(fs::exists(here / start)) << "split names it so";
            fs::remove(here / "out");
            const auto report = JoinFiles(here / start, here / "out");
            EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
            EXPECT_EQ(report.pieceCount, c.volumes);
            EXPECT_EQ(report.bytes, c.size);
            EXPECT_EQ(report.firstPiece, here / c.starts.front());
            EXPECT_TRUE(report.otherToolsVolumes);
            EXPECT_FALSE(report.checkedAgainstRecord);
            EXPECT_TRUE(sameBytes(here / "p.tar", here / "out"));
            EXPECT_EQ(engine::VerifySet(here / start).outcome, JoinOutcome::JoinDone);
        }
    }
}

TEST_F(JoinTest, GnuSplitsVolumesGetTheShapeChecksOfASetWithoutARecord) {
    const struct {
        const char* name;
        const char* options;
        std::int64_t size;
        std::function<void(const TempFolder& here)> change;
        const char* start;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t pieceBytes, expectedBytes;
    } cases[] = {
        {"a gap before later volumes", "-d -b 1000", 3500,
         [](const TempFolder& here) { fs::remove(here / "p.tar.01"); }, "p.tar.00",
         JoinOutcome::JoinSetIncomplete, "p.tar.01", 0, 0},
        {"the first volume missing", "-b 1000", 3500,
         [](const TempFolder& here) { fs::remove(here / "p.tar.aa"); }, "p.tar.ac",
         JoinOutcome::FirstPieceMissing, "p.tar.aa", 0, 0},
        {"a short middle volume", "-a 3 -b 1000", 3500,
         [](const TempFolder& here) { ::truncate((here / "p.tar.aab").c_str(), 10); }, "p.tar.aad",
         JoinOutcome::JoinSetDamaged, "p.tar.aab", 10, 1000},
        {"an empty last volume", "-d -a 3 -b 1000", 3500,
         [](const TempFolder& here) { ::truncate((here / "p.tar.003").c_str(), 0); }, "p.tar.001",
         JoinOutcome::JoinSetDamaged, "p.tar.003", 0, 1000},
        {"a gap among the widened names", "-b 1", 700,
         [](const TempFolder& here) { fs::remove(here / "p.tar.zaab"); }, "p.tar.ab",
         JoinOutcome::JoinSetIncomplete, "p.tar.zaab", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        gnuSplit(here, c.size, c.options);
        c.change(here);
        const auto before = here.names();
        const auto report = JoinFiles(here / c.start, here / "out");
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.piece, c.piece);
        EXPECT_EQ(report.pieceBytes, c.pieceBytes);
        EXPECT_EQ(report.expectedBytes, c.expectedBytes);
        EXPECT_EQ(engine::VerifySet(here / c.start).outcome, c.outcome);
        EXPECT_EQ(here.names(), before) << "nothing written";
    }
}

TEST_F(JoinTest, NoJoinDuringASplitReadsAPieceBeingWritten) {
    // A source without an extension: a join from the source itself follows its chain into the
    // pieces the split writes under their names.
    const std::string source = folder / "x";
    const std::string bytes = PatternBytes(64 * 1024);
    WriteFile(source, bytes);
    engine::SplitOptions options;
    std::vector<std::pair<std::string, JoinOutcome>> seen;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done < 20 * 1024 || !seen.empty())
            return;
        for (const char* start : {"x.3h0", "x.3h1", "x.3h3", "x"})
            seen.emplace_back(start, JoinFiles(folder / start, folder / "out").outcome);
        seen.emplace_back("verify x.3h2", engine::VerifySet(folder / "x.3h2").outcome);
        seen.emplace_back("verify x", engine::VerifySet(source).outcome);
    };
    ASSERT_EQ(engine::SplitFile(source, "1", options).outcome, engine::SplitOutcome::SplitDone);
    const std::vector<std::pair<std::string, JoinOutcome>> expected = {
        {"x.3h0", JoinOutcome::JoinFileMissing},          {"x.3h1", JoinOutcome::FirstPieceMissing},
        {"x.3h3", JoinOutcome::FirstPieceMissing},        {"x", JoinOutcome::JoinOpenError},
        {"verify x.3h2", JoinOutcome::FirstPieceMissing}, {"verify x", JoinOutcome::JoinOpenError},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(fs::exists(folder / "out"));
    // Once the split is over, both ways in are open again.
    EXPECT_EQ(JoinFiles(folder / "x.3h40", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == bytes);
    engine::JoinOptions forced; // the source is longer than a piece: past the shape
    forced.force = true;
    EXPECT_EQ(JoinFiles(source, folder / "out", forced).outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == bytes + bytes.substr(1024));
}

TEST_F(JoinTest, OnlyAChainARunningSplitCouldStillBeWritingWaitsForIt) {
    makePieces(folder / "x", 3);
    const struct {
        const char* name;
        const char* start;
        bool running;
        JoinOutcome outcome;
    } cases[] = {
        {"a set without a record, a split of its name running", "x.3h0", true,
         JoinOutcome::JoinOpenError},
        {"a chain taken as named, a split running", "x", true, JoinOutcome::JoinOpenError},
        {"a set without a record, no split running", "x.3h0", false, JoinOutcome::JoinDone},
        {"a chain taken as named, no split running", "x", false, JoinOutcome::JoinDone},
    };
    WriteFile(folder / "x", contentOf(9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::StagingFolder split(folder / "x");
        if (c.running) {
            ASSERT_TRUE(split.create());
        }
        EXPECT_EQ(JoinFiles(folder / c.start, folder / "out").outcome, c.outcome);
        EXPECT_EQ(engine::VerifySet(folder / c.start).outcome, c.outcome);
    }
    // A link named as a split's folder would name it holds nothing off.
    {
        engine::StagingFolder split(folder / "x");
        ASSERT_TRUE(split.create());
        std::string name;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind(".kerbolo-", 0) == 0)
                name = entry.path().filename().string();
        ASSERT_FALSE(name.empty());
        fs::create_directory_symlink(folder / "nowhere",
                                     folder / (name.substr(0, name.size() - 8) + "00000000"));
    }
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    // A set whose record counts its pieces needs no such wait: an extra piece is refused by it.
    ASSERT_EQ(engine::SplitFile(folder / "x", "0.5").outcome, engine::SplitOutcome::SplitDone);
    engine::StagingFolder split(folder / "x");
    ASSERT_TRUE(split.create());
    const auto report = JoinFiles(folder / "x.3h1", folder / "out");
    EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(report.checkedAgainstRecord);
    EXPECT_TRUE(ReadFile(folder / "out") == contentOf(9));
}

TEST_F(JoinTest, AnUnsplitFileIsFollowedByItsNameWithTheExtensionReplaced) {
    WriteFile(folder / "movie.avi", "whole file;");
    WriteFile(folder / "movie.3h1", "then 3h1;");
    WriteFile(folder / "movie.avi.3h1", "never reached");
    EXPECT_EQ(JoinFiles(folder / "movie.avi", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(ReadFile(folder / "out"), "whole file;then 3h1;");
}

TEST_F(JoinTest, RefusalsCreateNothing) {
    makePieces(folder / "x", 2);
    fs::create_directory(folder / "dir.3h0");
    const auto before = folder.names();
    const struct {
        std::string first;
        std::string output;
        JoinOutcome outcome;
    } cases[] = {
        {"", folder / "out", JoinOutcome::NoJoinFile},
        {"", "", JoinOutcome::NoJoinFile},
        {folder / "nothing.3h0", folder / "out", JoinOutcome::JoinFileMissing},
        {folder / "dir.3h0", folder / "out", JoinOutcome::JoinFileMissing},
        {folder / "x.3h0", "", JoinOutcome::NoOutputFolder},
        {folder / "x.3h0", folder / "x.3h0", JoinOutcome::OutputIsPiece},
        {folder / "x.3h0", folder.path().string() + "/./x.3h1", JoinOutcome::OutputIsPiece},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.first + "' -> '" + c.output + "'");
        EXPECT_EQ(JoinFiles(c.first, c.output).outcome, c.outcome);
        EXPECT_EQ(folder.names(), before);
        EXPECT_TRUE(ReadFile(folder / "x.3h0") == contentOf(0));
        EXPECT_TRUE(ReadFile(folder / "x.3h1") == contentOf(1));
    }
}

TEST_F(JoinTest, AnOutputThatReachesAPieceThroughALinkIsRefused) {
    makePieces(folder / "x", 3);
    fs::create_symlink(folder / "x.3h2", folder / "symlink");
    fs::create_hard_link(folder / "x.3h1", folder / "hardlink");
    for (const char* output : {"symlink", "hardlink"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / output).outcome, JoinOutcome::OutputIsPiece);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ReadFile(engine::PiecePath(folder / "x", i)) == contentOf(i));
}

TEST_F(JoinTest, ReplacesAnExistingOutputAndKeepsItsPermissions) {
    makePieces(folder / "x", 2);
    WriteFile(folder / "out", "old contents that are longer than nothing");
    ::chmod((folder / "out").c_str(), 0640);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == contentOf(0) + contentOf(1));
    EXPECT_EQ(fs::status(folder / "out").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out", "x.3h0", "x.3h1"}));
}

TEST_F(JoinTest, IncompleteOrDamagedSetsAreRefusedBeforeAnythingIsCreated) {
    const struct {
        const char* name;
        std::function<void(const std::string& x)> damage;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t pieceBytes, expectedBytes;
    } cases[] = {
        {"piece 2 of 6 missing", [](const std::string& x) { fs::remove(x + ".3h2"); },
         JoinOutcome::JoinSetIncomplete, "x.3h2", 0, 0},
        {"only a far piece beyond the gap",
         [](const std::string& x) {
             for (int i = 2; i < 6; ++i)
                 fs::remove(engine::PiecePath(x, i));
             WriteFile(x + ".3h9", "far");
         },
         JoinOutcome::JoinSetIncomplete, "x.3h2", 0, 0},
        {"a truncated middle piece",
         [](const std::string& x) { ::truncate((x + ".3h3").c_str(), 400); },
         JoinOutcome::JoinSetDamaged, "x.3h3", 400, 1000},
        {"a middle piece too long",
         [](const std::string& x) { WriteFile(x + ".3h1", PatternBytes(1001)); },
         JoinOutcome::JoinSetDamaged, "x.3h1", 1001, 1000},
        {"a last piece longer than the first",
         [](const std::string& x) { WriteFile(x + ".3h5", PatternBytes(1500)); },
         JoinOutcome::JoinSetDamaged, "x.3h5", 1500, 1000},
        // A copy that failed after creating it: no split writes an empty last piece.
        {"an empty last piece", [](const std::string& x) { WriteFile(x + ".3h5", ""); },
         JoinOutcome::JoinSetDamaged, "x.3h5", 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        makePieces(here / "x", 6);
        c.damage(here / "x");
        const auto before = here.names();
        const auto report = JoinFiles(here / "x.3h0", here / "out");
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.piece, c.piece);
        EXPECT_EQ(report.pieceBytes, c.pieceBytes);
        EXPECT_EQ(report.expectedBytes, c.expectedBytes);
        EXPECT_EQ(here.names(), before);

        // Forced, the chain is joined as it stands, for recovering what is there.
        engine::JoinOptions forced;
        forced.force = true;
        EXPECT_EQ(JoinFiles(here / "x.3h0", here / "out", forced).outcome, JoinOutcome::JoinDone);
        std::string chain;
        for (int i = 0; fs::exists(engine::PiecePath(here / "x", i)); ++i)
            chain += ReadFile(engine::PiecePath(here / "x", i));
        EXPECT_TRUE(ReadFile(here / "out") == chain);
    }
}

TEST_F(JoinTest, WhatIsNoPieceBeyondTheEndDoesNotMakeTheSetIncomplete) {
    makePieces(folder / "x", 3);
    WriteFile(folder / "x.3h2", "short last");
    fs::create_directory(folder / "x.3h5");
    fs::create_symlink(folder / "nowhere", folder / "x.3h6");
    WriteFile(folder / "x.3h07", "another spelling of a number");
    WriteFile(folder / "y.3h8", "another set");
    const auto report = JoinFiles(folder / "x.3h0", folder / "out");
    EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == contentOf(0) + contentOf(1) + "short last");
}

TEST_F(JoinTest, PiecesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
    const struct {
        const char* name;
        std::function<void(const std::string& x)> prepare;
        std::string first;
    } cases[] = {
        {"FIFO first", [](const std::string& x) { ::mkfifo((x + ".3h0").c_str(), 0644); }, "x.3h0"},
        {"FIFO in the chain",
         [](const std::string& x) {
             WriteFile(x + ".3h0", PatternBytes(10));
             ::mkfifo((x + ".3h1").c_str(), 0644);
         },
         "x.3h0"},
        {"character device", [](const std::string&) {}, "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        c.prepare(here / "x");
        const auto before = here.names();
        const std::string first = c.first[0] == '/' ? c.first : here / c.first;
        EXPECT_EQ(JoinFiles(first, here / "out").outcome, JoinOutcome::JoinOpenError);
        EXPECT_EQ(here.names(), before);
    }
}

TEST_F(JoinTest, AnOutputLinkIsResolvedAndStays) {
    makePieces(folder / "x", 2);
    TempFolder elsewhere;
    WriteFile(elsewhere / "target", "old");
    fs::create_symlink(elsewhere / "target", folder / "link");
    fs::create_symlink(elsewhere / "new", folder / "dangling");
    for (const char* link : {"link", "dangling"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / link).outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(fs::is_symlink(folder / link));
        EXPECT_TRUE(ReadFile(folder / link) == contentOf(0) + contentOf(1));
    }
    EXPECT_EQ(elsewhere.names(), (std::vector<std::string>{"new", "target"}));
}

TEST_F(JoinTest, AnOutputNameOfTheLongestLengthIsJoined) {
    makePieces(folder / "x", 2);
    const std::string name(255, 'n');
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / name).outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / name) == contentOf(0) + contentOf(1));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{name, "x.3h0", "x.3h1"}));
}

TEST_F(JoinTest, ANewOutputTakesTheUsualModeUnderTheUmask) {
    makePieces(folder / "x", 1);
    const mode_t saved = ::umask(027);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    ::umask(saved);
    struct stat st {};
    ::stat((folder / "out").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(JoinTest, AReplacedOutputKeepsItsOwnerAndLinksButNotItsSetIdBits) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    makePieces(folder / "x", 2);
    const std::string joined = contentOf(0) + contentOf(1);
    WriteFile(folder / "theirs", "someone else's program");
    ::chown((folder / "theirs").c_str(), 65534, 65534);
    ::chmod((folder / "theirs").c_str(), 06755);
    WriteFile(folder / "linked", "one file, two names");
    ::chmod((folder / "linked").c_str(), 06755);
    fs::create_hard_link(folder / "linked", folder / "other name");

    for (const char* output : {"theirs", "linked"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / output).outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(ReadFile(folder / output) == joined);
    }
    struct stat st {};
    ::stat((folder / "theirs").c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // A new file took the name, as a safe save does: the other name keeps the old file whole.
    EXPECT_EQ(ReadFile(folder / "other name"), "one file, two names");
    EXPECT_EQ(fs::hard_link_count(folder / "linked"), 1u);
    EXPECT_EQ(fs::hard_link_count(folder / "other name"), 1u);
    ::stat((folder / "linked").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ::stat((folder / "other name").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"linked", "other name", "theirs", "x.3h0", "x.3h1"}));
}

TEST_F(JoinTest, AnotherUsersLinkInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    makePieces(folder / "x", 1);
    TempFolder shared, elsewhere;
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(elsewhere / "planted", shared / "out");
    ASSERT_EQ(::lchown((shared / "out").c_str(), 65534, 65534), 0);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", shared / "out").outcome, JoinOutcome::JoinWriteError);
    EXPECT_TRUE(elsewhere.names().empty());

    // The user's own link there is followed as anywhere else.
    ASSERT_EQ(::lchown((shared / "out").c_str(), 0, 0), 0);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", shared / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"planted"});
}

TEST_F(JoinTest, WithoutRoomForANewFileBesideItAnExistingOutputIsCopiedOverWhenComplete) {
    makePieces(folder / "x", 2);
    WriteFile(folder / "out", "old");
    // The folder refuses new files, as one the user may not write does.
    platform::SetOpenRefusalForTests([&](const std::string& path) { return path == folder / "."; });
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == contentOf(0) + contentOf(1));
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "new").outcome, JoinOutcome::JoinWriteError);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out", "x.3h0", "x.3h1"}));
}

// After any failure: the right outcome, the old output as it was, no temporary file.
class JoinFailureTest : public JoinTest {
protected:
    void SetUp() override {
        makePieces(folder / "x", 3);
        WriteFile(folder / "out", "previous output");
        before = folder.names();
    }
    void expectNothingChanged() {
        EXPECT_EQ(folder.names(), before);
        EXPECT_EQ(ReadFile(folder / "out"), "previous output");
    }
    std::vector<std::string> before;
};

TEST_F(JoinFailureTest, AWriteThatFails) {
    testing_support::FileSizeLimit limit(1500);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinWriteError);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, AFullDevice) {
    EXPECT_EQ(JoinFiles(folder / "x.3h0", "/dev/full").outcome, JoinOutcome::JoinWriteError);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, AnOutputFolderThatDoesNotExist) {
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "no/such/out").outcome,
              JoinOutcome::JoinWriteError);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, AFolderWhereTheOutputShouldBe) {
    fs::create_directory(folder / "taken");
    before = folder.names();
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "taken").outcome, JoinOutcome::JoinWriteError);
    expectNothingChanged();
    EXPECT_TRUE(fs::is_directory(folder / "taken"));
}

TEST_F(JoinFailureTest, APieceThatVanishesMidChain) {
    engine::JoinOptions options;
    options.progress = [&](std::int64_t, std::int64_t) { fs::remove(folder / "x.3h2"); };
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out", options).outcome,
              JoinOutcome::JoinOpenError);
    before.erase(std::find(before.begin(), before.end(), "x.3h2"));
    expectNothingChanged();
}

TEST_F(JoinFailureTest, APieceThatShrinksMidChain) {
    // Large enough that either copy path needs more than one transfer for piece 1.
    const std::string largePiece = PatternBytes((65 << 20) + 1000, 9);
    for (bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "kernel copy" : "buffered copy");
        WriteFile(folder / "x.3h1", largePiece);
        engine::JoinOptions options;
        options.kernelCopy = kernel;
        options.force = true; // past the shape check, which the large piece fails
        bool shrunk = false;
        options.progress = [&](std::int64_t done, std::int64_t) {
            if (!shrunk && done > static_cast<std::int64_t>(contentOf(0).size())) {
                ::truncate((folder / "x.3h1").c_str(), 10);
                shrunk = true;
            }
        };
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out", options).outcome,
                  JoinOutcome::JoinReadError);
        EXPECT_TRUE(shrunk);
        expectNothingChanged();
    }
}

TEST_F(JoinFailureTest, APieceThatCannotBeOpened) {
    platform::SetOpenRefusalForTests(
        [&](const std::string& path) { return path == folder / "x.3h1"; });
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinOpenError);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, AnOutputTheUserCannotWriteInPlaceIsRefused) {
    platform::SetOpenRefusalForTests(
        [&](const std::string& path) { return path == folder / "out"; });
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinWriteError);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, APieceOrAnOutputAnotherActionHolds) {
    for (const char* held : {"x.3h1", "out"}) {
        SCOPED_TRACE(held);
        const int holder = ::open((folder / held).c_str(), O_RDONLY);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome,
                  held == std::string("out") ? JoinOutcome::JoinWriteError
                                             : JoinOutcome::JoinOpenError);
        ::close(holder);
        expectNothingChanged();
    }
}

TEST_F(JoinFailureTest, APieceReplacedOrRewrittenAfterTheSetWasCheckedIsAnOpenError) {
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"replaced by a rename",
         [&] {
             WriteFile(folder / "other", contentOf(2));
             fs::rename(folder / "other", folder / "x.3h2");
         }},
        // Same file, same length: only its change time tells.
        {"rewritten in place", [&] { WriteFile(folder / "x.3h2", contentOf(7)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::JoinOptions options;
        bool changed = false;
        options.progress = [&](std::int64_t, std::int64_t) {
            if (!std::exchange(changed, true))
                c.change();
        };
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out", options).outcome,
                  JoinOutcome::JoinOpenError);
        expectNothingChanged();
    }
}

TEST_F(JoinFailureTest, AStopRequestedBeforeTheOutputIsOpenedLeavesItAlone) {
    // Written in place (it has a second name), the output would be emptied by its opening.
    fs::create_hard_link(folder / "out", folder / "second name");
    before = folder.names();
    engine::StopRequest stop;
    stop.request();
    engine::JoinOptions options;
    options.stop = &stop;
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out", options).outcome,
              JoinOutcome::JoinCancelled);
    expectNothingChanged();
}

TEST_F(JoinFailureTest, ACancelledJoinLeavesTheOldOutputAndNoDebris) {
    for (const int stopAfter : {1, 2}) {
        SCOPED_TRACE(stopAfter);
        engine::StopRequest stop;
        engine::JoinOptions options;
        options.stop = &stop;
        int calls = 0;
        options.progress = [&](std::int64_t, std::int64_t) {
            if (++calls == stopAfter)
                stop.request();
        };
        EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out", options).outcome,
                  JoinOutcome::JoinCancelled);
        EXPECT_EQ(calls, stopAfter);
        expectNothingChanged();
    }
}

TEST_F(JoinFailureTest, APieceOfTwoGibibytesIsRefusedBeforeAnythingIsWritten) {
    ::truncate((folder / "x.3h1").c_str(), engine::JoinPieceLimit);
    EXPECT_EQ(JoinFiles(folder / "x.3h0", folder / "out").outcome, JoinOutcome::JoinPieceTooLarge);
    expectNothingChanged();
}

} // namespace
