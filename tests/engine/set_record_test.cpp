/*
 * Checks the hash record that a split writes beside its pieces, and how joining and verifying use
 * it. The record's lines are compared with the xxhsum line format and, where xxhsum is installed,
 * checked by xxhsum itself. Every piece's recorded hash is compared with a hash of its own bytes,
 * under both the kernel copy and the buffered copy. Most tests then damage a piece or the record
 * and expect JoinFiles and VerifySet to agree on the outcome and on the piece they name, while the
 * earlier output file and the folder's listing stay as they were. The fixture's SetUp runs first:
 * it writes the source, splits it and writes the earlier output that refusals must keep.
 */
#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/set_record.h"
#include "engine/split.h"
#include "engine/stop_request.h"
#include "file_size_limit.h"
#include "mounts.h"
#include "platform/locale_facts.h"
#include "temp_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::JoinFiles;
using engine::JoinOutcome;
using engine::PiecePath;
using engine::SplitFile;
using engine::SplitOutcome;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Wraps the text in single quotes for a POSIX shell. Each quote inside becomes '\'' (close the
// quoting, add an escaped quote, reopen it), so it's comes out as 'it'\''s' and any folder name
// reaches cd as one word.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every test starts from a 10000-byte source split into 1 KB pieces with its record, and from an
// output file whose contents show whether a join touched it.
class SetRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size texts given to SplitFile are read with this separator, so it is set before the
        // first split.
        platform::SetDecimalSeparator(".");
        WriteFile(source, bytes);
        // 10000 bytes at 1024 per piece gives nine full pieces and a tenth of 10000 - 9216 = 784
        // bytes, named movie.avi.3h0 to movie.avi.3h9.
        ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 10 pieces
        WriteFile(output, "the previous output");
    }
    // Refused, with the old output exactly as it was and nothing of the join's left behind.
    void expectRefused(JoinOutcome outcome, const std::string& piece,
                       std::int64_t recordCount = 0) {
        // The listing is taken before the join, so any file the join leaves behind, or any piece
        // it removes, shows as a difference at the end.
        const auto names = folder.names();
        const auto report = JoinFiles(first, output);
        EXPECT_EQ(report.outcome, outcome);
        EXPECT_EQ(report.piece, piece);
        // Only a missing piece reports how many pieces the record lists; for the other outcomes
        // the count is not compared.
        if (outcome == JoinOutcome::RecordPieceMissing) {
            EXPECT_EQ(report.recordCount, recordCount);
        }
        EXPECT_TRUE(ReadFile(output) == "the previous output");
        EXPECT_EQ(folder.names(), names);
        // VerifySet writes no output, yet it must reach the same verdict and name the same piece
        // as the join.
        const auto verified = engine::VerifySet(first);
        EXPECT_EQ(verified.outcome, outcome);
        EXPECT_EQ(verified.piece, piece);
    }

    // Members are initialised in declaration order, so the folder exists before the paths below
    // are built from it.
    TempFolder folder;
    const std::string source = folder / "movie.avi";
    const std::string first = PiecePath(source, 0);
    // The record's path is derived from the source's path; the tests below see it as
    // movie.avi.3h.xxh128 beside the pieces.
    const std::string record = engine::RecordPathOf(source);
    const std::string output = folder / "out";
    const std::string bytes = PatternBytes(10000);
};

TEST(RecordFormatTest, LinesAreThoseOfXxhsumAndNamesThatNeedItAreEscaped) {
    // XXH3 128 of "a", as `printf a | xxhsum -H2` prints it.
    const auto a = engine::HashOf("a", 1);
    // A line is the hash in hex, two spaces and the name. A space in the name is kept as it is,
    // while a newline, a backslash or a carriage return is escaped, and the line then starts with
    // a backslash.
    EXPECT_EQ(engine::RecordLine(a, "x y.3h0"), "a96faf705af16834e6c632b61e964e1f  x y.3h0\n");
    EXPECT_EQ(engine::RecordLine(a, "a\nb\\c\r"),
              "\\a96faf705af16834e6c632b61e964e1f  a\\nb\\\\c\\r\n");
}

TEST(RecordFormatTest, NamesInAnyBytesRoundTrip) {
    TempFolder folder;
    for (const std::string& name :
         {std::string("movie.avi"), std::string("with space"), std::string("new\nline"),
          std::string("back\\slash"), std::string("\xD6\xD0\xCE\xC4\x5C.bin")}) { // GBK, trail 0x5C
        SCOPED_TRACE(name);
        const std::string source = folder / name;
        // 3000 bytes in 1 KB pieces gives pieces of 1024, 1024 and 952 bytes; piece 1 covers bytes
        // 1024 to 2047, which the check below hashes directly.
        WriteFile(source, PatternBytes(3000));
        ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        // The record is read back for the name as given; finding three pieces with the right
        // hashes shows that the escaped line leads back to the same name.
        const auto record = engine::ReadRecord(engine::RecordPathOf(source), name);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->pieces.size(), 3u);
        EXPECT_EQ(record->pieces[1], engine::HashOf(PatternBytes(3000).data() + 1024, 1024));
        EXPECT_EQ(record->whole, engine::HashOf(PatternBytes(3000).data(), 3000));
        EXPECT_EQ(JoinFiles(PiecePath(source, 0), folder / "joined").outcome,
                  JoinOutcome::JoinDone);
        EXPECT_TRUE(ReadFile(folder / "joined") == PatternBytes(3000));
    }
}

// Both ways of hashing: beside the kernel copy a hasher reads the pieces itself; through the
// buffer the copy hands its chunks to the hash. Pieces that end inside a chunk, span several, or
// fill one exactly must each hash to their own bytes, and the whole to all of them; a flipped
// byte must be found in its own piece.
TEST(RecordFormatTest, EveryPieceHashesToItsOwnBytesWhereverItsEdgesFallInTheCopysChunks) {
    platform::SetDecimalSeparator(".");
    // Each case pairs a source size with a piece size in KB; every case runs once with the kernel
    // copy and once with the buffered copy.
    const struct {
        std::size_t size;
        const char* pieceKb;
    } cases[] = {
        {600 * 1024 + 5, "1"},  // many small pieces per chunk, across chunk edges
        {1000 * 1024, "300"},   // pieces longer than a chunk, the last one shorter
        {200 * 1024 + 1, "64"}, // a last piece of one byte
        {1024 * 1024, "256"},   // pieces exactly a chunk long
        {100, "1"},             // one piece: its hash is the whole file's
    };
    for (const bool kernelCopy : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + c.pieceKb + " KB, " +
                         (kernelCopy ? "kernel copy" : "buffered copy"));
            TempFolder folder;
            const std::string source = folder / "movie.avi";
            const std::string bytes = PatternBytes(c.size, 3);
            WriteFile(source, bytes);
            engine::SplitOptions splitOptions;
            splitOptions.kernelCopy = kernelCopy;
            ASSERT_EQ(SplitFile(source, c.pieceKb, splitOptions).outcome, SplitOutcome::SplitDone);
            const auto record = engine::ReadRecord(engine::RecordPathOf(source), "movie.avi");
            ASSERT_TRUE(record);
            const std::size_t pieceSize = std::stoul(c.pieceKb) * 1024;
            // The piece count is the size divided by the piece size, rounded up: 600 * 1024 + 5
            // bytes in 1 KB pieces gives 601 pieces, the last of 5 bytes.
            ASSERT_EQ(record->pieces.size(), (c.size + pieceSize - 1) / pieceSize);
            for (std::size_t i = 0; i < record->pieces.size(); ++i) {
                // The last piece takes what is left: for 1000 * 1024 bytes in 300 KB pieces, piece
                // 3 starts at 921600 and takes the remaining 102400 bytes.
                const std::size_t length = std::min(pieceSize, c.size - i * pieceSize);
                ASSERT_EQ(record->pieces[i], engine::HashOf(bytes.data() + i * pieceSize, length))
                    << "piece " << i;
            }
            EXPECT_EQ(record->whole, engine::HashOf(bytes.data(), bytes.size()));
            engine::JoinOptions joinOptions;
            joinOptions.kernelCopy = kernelCopy;
            EXPECT_EQ(JoinFiles(PiecePath(source, 0), folder / "joined", joinOptions).outcome,
                      JoinOutcome::JoinDone);
            EXPECT_TRUE(ReadFile(folder / "joined") == bytes);

            // XOR with 1 always changes the byte while the piece keeps its size, so the join must
            // name this piece and no other. In the one-piece case, middle is 0.
            const std::size_t middle = record->pieces.size() / 2;
            std::string piece = ReadFile(PiecePath(source, middle));
            piece[piece.size() / 2] ^= 1;
            WriteFile(PiecePath(source, middle), piece);
            const auto damaged = JoinFiles(PiecePath(source, 0), folder / "joined", joinOptions);
            EXPECT_EQ(damaged.outcome, JoinOutcome::PieceMismatch);
            // The report names the piece by its file name, not by its path.
            EXPECT_EQ(damaged.piece, "movie.avi.3h" + std::to_string(middle));
        }
}

// A join that ends part-way, with the hasher holding pieces it has not read yet, leaves the old
// output and nothing of its own, whichever way it hashes.
TEST(RecordedJoinFailureTest, AJoinThatEndsPartWayLeavesTheOldOutput) {
    platform::SetDecimalSeparator(".");
    TempFolder folder;
    const std::string source = folder / "movie.avi";
    // 64 * 1024 + 7 bytes is 64 full pieces and one piece of 7 bytes.
    WriteFile(source, PatternBytes(64 * 1024 + 7, 5)); // 65 pieces: more than the hasher holds
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    const std::string output = folder / "out";
    WriteFile(output, "the previous output");
    // Taken once: each of the four runs must leave exactly this listing, with nothing of its own
    // left over.
    const auto names = folder.names();
    for (const bool kernelCopy : {true, false})
        for (const bool stopped : {true, false}) {
            SCOPED_TRACE(std::string(kernelCopy ? "kernel copy, " : "buffered copy, ") +
                         (stopped ? "stopped" : "a write that fails"));
            engine::StopRequest stop;
            engine::JoinOptions options;
            options.kernelCopy = kernelCopy;
            options.stop = &stop;
            // Held only in the failing-write runs, so that a write past 30 KB fails there. It is
            // reset after the join, so the checks run without it.
            std::optional<testing_support::FileSizeLimit> limit;
            if (stopped)
                options.progress = [&](std::int64_t done, std::int64_t) {
                    // Stops once more than 30 KB is copied, close to where the other runs hit the
                    // size limit, so both kinds of run end with pieces still unread.
                    if (done > 30 * 1024)
                        stop.request();
                };
            else
                limit.emplace(30 * 1024);
            EXPECT_EQ(JoinFiles(PiecePath(source, 0), output, options).outcome,
                      stopped ? JoinOutcome::JoinCancelled : JoinOutcome::JoinWriteError);
            limit.reset();
            EXPECT_TRUE(ReadFile(output) == "the previous output");
            EXPECT_EQ(folder.names(), names);
        }
}

TEST_F(SetRecordTest, XxhsumChecksAFreshRecord) {
    // std::system returns nonzero when command -v finds no xxhsum, and the test is then skipped.
    if (std::system("command -v xxhsum >/dev/null") != 0)
        GTEST_SKIP() << "xxhsum is not installed (Debian xxhash)";
    // xxhsum -c is run from inside the folder, since the record's lines name the pieces without a
    // folder. Its exit status is 0 only if every line matches.
    const std::string check =
        "cd " + shellQuoted(folder.path()) + " && xxhsum -c movie.avi.3h.xxh128 >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // And it sees a flipped byte as the join does.
    const int fd = ::open(PiecePath(source, 4).c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "!", 1, 10), 1);
    ::close(fd);
    EXPECT_NE(std::system(check.c_str()), 0);
}

TEST_F(SetRecordTest, ASetThatDiffersFromItsRecordIsRefusedBeforeTheOutputIsTouched) {
    // Each case damages a fresh set in one way. It gives the outcome, the piece the report must
    // name and, for a lost piece, the count the record gives.
    const struct {
        const char* what;
        std::function<void()> damage;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t recordCount;
    } cases[] = {
        {"a byte flipped in a middle piece",
         [&] {
             std::string piece = ReadFile(PiecePath(source, 4));
             piece[100] ^= 1;
             WriteFile(PiecePath(source, 4), piece);
         },
         JoinOutcome::PieceMismatch, "movie.avi.3h4", 0},
        {"the last piece lost", [&] { fs::remove(PiecePath(source, 9)); },
         JoinOutcome::RecordPieceMissing, "movie.avi.3h9", 10},
        {"a piece beyond the record's count", [&] { WriteFile(PiecePath(source, 10), "more"); },
         JoinOutcome::PieceMismatch, "movie.avi.3h10", 0},
        {"a piece of another split of the same size put in",
         [&] { WriteFile(PiecePath(source, 2), PatternBytes(1024, 7)); },
         JoinOutcome::PieceMismatch, "movie.avi.3h2", 0},
        {"a line of the record edited",
         [&] {
             std::string text = ReadFile(record);
             // The record's first character is the first hex digit of piece 0's hash. Swapping it
             // between 'f' and '0' keeps the line well formed but wrong, so the set is refused as
             // a mismatch of piece 0, not as an unreadable record.
             text[0] = text[0] == 'f' ? '0' : 'f';
             WriteFile(record, text);
         },
         JoinOutcome::PieceMismatch, "movie.avi.3h0", 0},
        {"the whole file's line edited",
         [&] {
             std::string text = ReadFile(record);
             // Searching back from size - 2 skips the final newline and finds the one that ends
             // the line before. So last is the start of the record's last line, which holds the
             // whole file's hash.
             const auto last = text.rfind('\n', text.size() - 2) + 1;
             text[last] = text[last] == 'f' ? '0' : 'f';
             WriteFile(record, text);
         },
         JoinOutcome::WholeMismatch, "", 0},
        {"the record cut short",
         [&] {
             const std::string text = ReadFile(record);
             // Cutting off that last line leaves only piece lines, and the record is then refused
             // as unreadable.
             WriteFile(record, text.substr(0, text.rfind('\n', text.size() - 2) + 1));
         },
         JoinOutcome::RecordUnreadable, "movie.avi.3h.xxh128", 0},
        {"a line of the wrong form",
         [&] { WriteFile(record, "# written by hand\n" + ReadFile(record)); },
         JoinOutcome::RecordUnreadable, "movie.avi.3h.xxh128", 0},
        {"a folder in the record's place",
         [&] {
             fs::remove(record);
             fs::create_directory(record);
         },
         JoinOutcome::RecordUnreadable, "movie.avi.3h.xxh128", 0},
        {"a FIFO in the record's place, which must not be waited on",
         [&] {
             fs::remove(record);
             // An ASSERT inside the lambda returns only from the lambda, not from the test.
             ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
         },
         JoinOutcome::RecordUnreadable, "movie.avi.3h.xxh128", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also clears the folder that one case leaves at the record's path.
        fs::remove_all(record);
        // rfind at position 0 is a starts-with test. It drops every piece and the record,
        // including the extra piece 10 that one case adds, so each case starts from a fresh split.
        for (const auto& name : folder.names())
            if (name.rfind("movie.avi.3h", 0) == 0)
                fs::remove(folder / name);
        ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
        c.damage();
        expectRefused(c.outcome, c.piece, c.recordCount);
    }
}

TEST_F(SetRecordTest, TheRecordIsNoOutput) {
    const std::string text = ReadFile(record);
    // The hard link gives the record a second name for the same file; both names must be refused
    // as outputs.
    fs::create_hard_link(record, folder / "another name");
    for (const std::string& output : {record, folder / "another name"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(JoinFiles(first, output).outcome, JoinOutcome::OutputIsPiece);
        EXPECT_EQ(ReadFile(record), text);
    }
}

TEST_F(SetRecordTest, ForceJoinsTheChainAndNamesEveryPieceThatFailed) {
    // The first byte of pieces 3 and 6 is flipped; force makes the join go on past both.
    for (const int i : {3, 6}) {
        std::string piece = ReadFile(PiecePath(source, i));
        piece[0] ^= 1;
        WriteFile(PiecePath(source, i), piece);
    }
    engine::JoinOptions options;
    options.force = true;
    const auto report = JoinFiles(first, output, options);
    EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
    ASSERT_EQ(report.forcedPast.size(), 2u);
    EXPECT_EQ(report.forcedPast[0].piece, "movie.avi.3h3");
    EXPECT_EQ(report.forcedPast[1].piece, "movie.avi.3h6");
    // The output still has all 10000 bytes, damaged ones included. The outcome reports the
    // mismatch, and forcedPast lists each failed piece in order.
    EXPECT_EQ(fs::file_size(output), bytes.size());
}

TEST_F(SetRecordTest, WithoutItsRecordASetIsCheckedByItsShapeAsBefore) {
    fs::remove(record);
    // Without a record, losing the last piece leaves a set whose shape still looks complete.
    fs::remove(PiecePath(source, 9));
    const auto report = JoinFiles(first, output);
    EXPECT_EQ(report.outcome, JoinOutcome::JoinDone); // the shape cannot see a lost last piece
    EXPECT_FALSE(report.checkedAgainstRecord);
    // Nine pieces of 1024 bytes, so the output is the first 9216 bytes.
    EXPECT_TRUE(ReadFile(output) == bytes.substr(0, 9 * 1024));
    // Splitting again writes a new record, so the next join is checked against it.
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    EXPECT_TRUE(JoinFiles(first, output).checkedAgainstRecord);
}

TEST_F(SetRecordTest, FromAnyPieceTheSetIsCheckedAgainstItsRecord) {
    // Named from a piece other than the first, the set still resolves to piece 0 and is checked
    // against the record.
    for (const std::int64_t named : {1, 5, 9}) {
        SCOPED_TRACE(named);
        const auto joined = JoinFiles(PiecePath(source, named), output);
        EXPECT_EQ(joined.outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(joined.checkedAgainstRecord);
        EXPECT_TRUE(ReadFile(output) == bytes);
        const auto verified = engine::VerifySet(PiecePath(source, named));
        EXPECT_EQ(verified.outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(verified.checkedAgainstRecord);
        EXPECT_EQ(verified.firstPiece, first);
    }
    // A set the record says is damaged is refused from every piece, naming the piece.
    std::string changed = ReadFile(PiecePath(source, 3));
    changed[0] ^= 1;
    WriteFile(PiecePath(source, 3), changed);
    // Removed so that the refused joins below can be seen to create nothing.
    fs::remove(output);
    for (const std::int64_t named : {3, 7}) {
        const auto report = JoinFiles(PiecePath(source, named), output);
        EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
        EXPECT_EQ(report.piece, "movie.avi.3h3");
        EXPECT_FALSE(fs::exists(output));
    }
    fs::remove(PiecePath(source, 9));
    // Verifying from piece 8 still finds that piece 9 is lost, through the count the record gives.
    const auto lost = engine::VerifySet(PiecePath(source, 8));
    EXPECT_EQ(lost.outcome, JoinOutcome::RecordPieceMissing);
    EXPECT_EQ(lost.piece, "movie.avi.3h9");
}

TEST_F(SetRecordTest, NoRecordIsWrittenWhenAskedAndAnOlderOneGoes) {
    engine::SplitOptions options;
    // SetUp's split left a record. A split told not to write one must also remove that one, so the
    // join below runs on the set's shape: five new pieces, 10000 / 2048 rounded up.
    options.writeRecord = false;
    ASSERT_EQ(SplitFile(source, "2", options).outcome, SplitOutcome::SplitDone);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(JoinFiles(first, output).outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(output) == bytes);
}

TEST_F(SetRecordTest, ASourceWrittenWhileItIsSplitEndsTheSplitAndLeavesTheEarlierSet) {
    const auto before = folder.names();
    const std::string firstBefore = ReadFile(first);
    engine::SplitOptions options;
    bool written = false;
    options.progress = [&](std::int64_t done, std::int64_t) {
        // Another program rewrites a stretch in place, as dd conv=notrunc does.
        if (done >= 4096 && !written) {
            const int fd = ::open(source.c_str(), O_WRONLY);
            written = ::pwrite(fd, "XXXX", 4, 0) == 4;
            ::close(fd);
        }
    };
    // Pieces of 0.5 KB are 512 bytes. The write comes once 4096 bytes, eight pieces, are done, and
    // it comes only once because of written.
    const auto report = SplitFile(source, "0.5", options);
    EXPECT_TRUE(written);
    // The split reports the change and names the source; SetUp's 1 KB set stays in place, piece 0
    // byte for byte.
    EXPECT_EQ(report.outcome, SplitOutcome::SourceChanged);
    EXPECT_EQ(report.piece, source);
    EXPECT_EQ(folder.names(), before);
    EXPECT_TRUE(ReadFile(first) == firstBefore);
}

// Whether a write shows in a file's change time at once. Before fine-grained timestamps, a write
// within the clock tick of the last look left it as it was.
bool writesShowAtOnce(const std::string& path) {
    // The probe is stat'ed, written one byte in place and stat'ed again through the same
    // descriptor; any call that fails counts as not seen.
    WriteFile(path, "x");
    struct stat before {};
    struct stat after {};
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool seen = ::fstat(fd, &before) == 0 && ::pwrite(fd, "y", 1, 0) == 1 &&
                      ::fstat(fd, &after) == 0 &&
                      (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                       after.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
    ::close(fd);
    fs::remove(path);
    return seen;
}

TEST_F(SetRecordTest, APieceRepairedInPlaceWhileItIsJoinedIsNotTakenForTheSet) {
    // Piece 2 is damaged when it is copied, and put right by another program just after: the
    // bytes joined are the damaged ones, whatever a later read of the piece finds.
    const std::string piece = PiecePath(source, 2);
    const std::string good = ReadFile(piece);
    // The buffered copy runs first, so if the kernel case is skipped below, the buffered case has
    // already been checked.
    for (const bool kernelCopy : {false, true}) {
        SCOPED_TRACE(kernelCopy ? "kernel copy" : "buffered copy");
        // Beside a kernel copy the hash reads the piece again, and only its change time tells
        // that it was written to in between.
        if (kernelCopy && !writesShowAtOnce(folder / "probe"))
            GTEST_SKIP() << "this kernel's change times miss a write in the same clock tick";
        // Byte 100 of piece 2 is flipped before the join starts.
        std::string damaged = good;
        damaged[100] ^= 1;
        WriteFile(piece, damaged);
        bool repaired = false;
        engine::JoinOptions options;
        options.kernelCopy = kernelCopy;
        options.progress = [&](std::int64_t done, std::int64_t) {
            // 3 * 1024 bytes done is the end of piece 2; the good bytes are then written back,
            // once.
            if (done >= 3 * 1024 && !repaired) {
                const int fd = ::open(piece.c_str(), O_WRONLY);
                repaired =
                    ::pwrite(fd, good.data(), good.size(), 0) == static_cast<ssize_t>(good.size());
                ::close(fd);
            }
        };
        const auto names = folder.names();
        const auto report = JoinFiles(first, output, options);
        EXPECT_TRUE(repaired);
        // The join goes by the bytes it copied, which were the damaged ones, and refuses the set.
        EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
        EXPECT_EQ(report.piece, "movie.avi.3h2");
        EXPECT_TRUE(ReadFile(output) == "the previous output");
        EXPECT_EQ(folder.names(), names);
        // Put right before the join, the set joins.
        EXPECT_EQ(JoinFiles(first, output, options).outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(ReadFile(output) == bytes);
        // Puts back the marker output for the next copy mode.
        WriteFile(output, "the previous output");
    }
}

TEST_F(SetRecordTest, TheCleanUpAndTheWalkTellTheirCounts) {
    std::vector<std::pair<std::int64_t, std::int64_t>> removing;
    engine::StopRequest stop;
    engine::SplitOptions options;
    options.stop = &stop;
    // Stops once 5 * 512 bytes, five 512-byte pieces, are written.
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done >= 5 * 512)
            stop.request();
    };
    // Called only while the cancelled split removes what it wrote; each call gives the count
    // removed so far and the total.
    options.stage = [&](engine::Stage stage, std::int64_t done, std::int64_t total) {
        EXPECT_EQ(stage, engine::Stage::RemovingWritten);
        removing.emplace_back(done, total);
    };
    EXPECT_EQ(SplitFile(source, "0.5", options).outcome, SplitOutcome::SplitCancelled);
    ASSERT_FALSE(removing.empty());
    // The removal reports 0 first and ends with done equal to total, which is at least the five
    // pieces written.
    EXPECT_EQ(removing.front().first, 0);
    EXPECT_EQ(removing.back().first, removing.back().second);
    EXPECT_GE(removing.back().second, 5);

    std::int64_t checked = -1;
    engine::JoinOptions joining;
    // After the cancel, SetUp's 1 KB set is still whole, so the join runs and reports only its
    // checking stage.
    joining.stage = [&](engine::Stage stage, std::int64_t done, std::int64_t) {
        EXPECT_EQ(stage, engine::Stage::CheckingPieces);
        checked = done;
    };
    EXPECT_EQ(JoinFiles(first, output, joining).outcome, JoinOutcome::JoinDone);
    EXPECT_EQ(checked, 10); // pieces 0..9, then the look for piece 10
}

} // namespace

// Where the file system shares blocks, the pieces share the source's (the kernel copies) and the
// hasher reads the bytes itself: the record must come out the same as where they are copied.
TEST(SharedBlocksRecordTest, PiecesShareTheSourcesBlocksAndTheRecordStillChecksEveryByte) {
    // Mounting needs root; without root, or without a mountable XFS image, the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an XFS image needs root";
    platform::SetDecimalSeparator(".");
    TempFolder folder;
    const std::string root = folder / "xfs";
    fs::create_directory(root);
    const auto disk = testing_support::Mount::Xfs(folder / "image", root);
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const std::string source = root + "/movie.avi";
    // 8 MiB plus 123 bytes in 64 KB pieces is 128 full pieces and one of 123 bytes.
    const std::string bytes = PatternBytes((std::size_t{8} << 20) + 123, 7);
    WriteFile(source, bytes);
    ::sync();
    // Bytes free to unprivileged users: the available blocks times the fragment size.
    auto freeBytes = [&root] {
        struct statvfs facts {};
        ::statvfs(root.c_str(), &facts);
        return static_cast<std::int64_t>(facts.f_bavail) *
               static_cast<std::int64_t>(facts.f_frsize);
    };
    // Measured after sync, so the source's own blocks are already counted before the split.
    const std::int64_t before = freeBytes();
    ASSERT_EQ(SplitFile(source, "64").outcome, SplitOutcome::SplitDone); // 129 pieces
    ::sync();
    // Pieces that share the source's blocks must take less than a quarter of the source, about 2
    // MiB.
    EXPECT_LT(before - freeBytes(), static_cast<std::int64_t>(bytes.size() / 4))
        << "the pieces took room of their own";

    // Run only where xxhsum is installed, the same way as in the fixture test.
    if (std::system("command -v xxhsum >/dev/null") == 0) {
        const std::string check =
            "cd " + shellQuoted(root) + " && xxhsum -c movie.avi.3h.xxh128 >/dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
    const std::string output = root + "/out";
    ASSERT_EQ(JoinFiles(PiecePath(source, 0), output).outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(output) == bytes);

    // A flipped byte in a shared block is the piece's own (the write unshares it).
    const int fd = ::open(PiecePath(source, 60).c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "!", 1, 4000), 1);
    ::close(fd);
    // The old output is put back, so the refused join can be seen to leave it.
    WriteFile(output, "the previous output");
    const auto report = JoinFiles(PiecePath(source, 0), output);
    EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
    EXPECT_EQ(report.piece, "movie.avi.3h60");
    EXPECT_TRUE(ReadFile(output) == "the previous output");
}
