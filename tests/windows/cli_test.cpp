// kerbolo-cli.exe as a user runs it: real processes on real files.

#include "win_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using win_testing::RunCli;
using win_testing::TempFolder;

// Both files' bytes compared in chunks: a sparse source of more than 4 GiB does not fit memory.
bool sameBytes(const std::string& a, const std::string& b) {
    // Both files are opened for sequential reading. If either open fails, same starts false, the
    // loop never runs, and the helper reports a mismatch rather than an error.
    const HANDLE first = ::CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const HANDLE second = ::CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE;
    // The two 1 MiB buffers are reused on every round. Each round reads up to 1 << 20 bytes from
    // each file and compares only the counts actually read.
    std::string x(1 << 20, '\0'), y(1 << 20, '\0');
    while (same) {
        DWORD gotX = 0, gotY = 0;
        // The && chain stops at the first failed read, differing count or differing byte, and that
        // ends the loop with false.
        same = ::ReadFile(first, x.data(), 1 << 20, &gotX, nullptr) &&
               ::ReadFile(second, y.data(), 1 << 20, &gotY, nullptr) && gotX == gotY &&
               x.compare(0, gotX, y, 0, gotY) == 0;
        // A zero-byte read means the first file has ended. If same is still true here, the second
        // file also returned zero bytes on this round, so both files matched to the end. For
        // example, 5 MiB against 5 MiB plus one byte fails on the sixth round, where gotX is 0 but
        // gotY is 1.
        if (gotX == 0)
            break;
    }
    // Only handles that were actually opened are closed, so a failed open on either side is still
    // tidied up.
    if (first != INVALID_HANDLE_VALUE)
        ::CloseHandle(first);
    if (second != INVALID_HANDLE_VALUE)
        ::CloseHandle(second);
    return same;
}

// Returns the size as a signed 64-bit count, or -1 when the attributes cannot be read, for
// instance when the file does not exist. A missing piece then fails an EXPECT_EQ against a real
// size.
std::int64_t sizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // Joins the two 32-bit halves. A file of 4 GiB plus 4099 bytes has a high part of 1 and a low
    // part of 4099.
    return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// A sparse file of `size` bytes with marks at its start, around 4 GiB and at its end.
void makeSparse(const std::string& path, std::int64_t size) {
    // CREATE_ALWAYS truncates anything already at path, and share mode 0 keeps every other opener
    // out until the handle is closed.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    // The 5-byte marks go at 0, at 4 GiB minus 2 (so they straddle the 4 GiB boundary, bytes
    // 4294967294 to 4294967298) and at size minus 5. The last mark ends exactly at size, and that
    // write is what sets the file's length.
    for (const std::int64_t at : {std::int64_t{0}, (std::int64_t{4} << 30) - 2, size - 5}) {
        // Any mark that would run past the end is skipped. For the 1 GiB file the middle mark is
        // dropped, and the last mark still sets the length.
        if (at + 5 > size)
            continue;
        LARGE_INTEGER where;
        where.QuadPart = at;
        ASSERT_TRUE(::SetFilePointerEx(file, where, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, "mark!", 5, &written, nullptr));
    }
    ::CloseHandle(file);
    // Confirms the final mark gave the file exactly the requested length, since no end of file is
    // set any other way.
    ASSERT_EQ(sizeOf(path), size);
}

TEST(WinCli, SplitsAndJoinsBackByteForByte) {
    TempFolder folder;
    const std::string bytes = win_testing::PatternBytes(5000, 9);
    win_testing::WriteBytes(folder / "movie.avi", bytes);
    // The size is in KiB: 5000 bytes cut at 2048 give 2048, 2048 and 904. That is why there are
    // exactly three pieces and the last holds 904 bytes.
    const auto split = RunCli({"split", "movie.avi", "2"}, folder.path());
    EXPECT_EQ(split.exitCode, 0u) << split.err;
    EXPECT_EQ(split.out, "Success!\r\n");
    // The expected list is in byte order, where '.' sorts before '0', so the .3h.xxh128 record
    // precedes the numbered pieces.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"movie.avi", "movie.avi.3h.xxh128", "movie.avi.3h0",
                                        "movie.avi.3h1", "movie.avi.3h2"}));
    EXPECT_EQ(sizeOf(folder / "movie.avi.3h2"), 904);
    // Join is given absolute paths here, while verify below takes a name relative to the working
    // folder. Both forms must work.
    const auto join = RunCli({"join", folder / "movie.avi.3h0", folder / "out.avi"}, folder.path());
    EXPECT_EQ(join.exitCode, 0u) << join.err;
    EXPECT_EQ(win_testing::ReadBytes(folder / "out.avi"), bytes);
    // Verify runs after the join, so the new out.avi in the folder must not disturb the check of
    // the set.
    const auto verify = RunCli({"verify", "movie.avi.3h0"}, folder.path());
    EXPECT_EQ(verify.exitCode, 0u) << verify.err;
}

TEST(WinCli, RefusesWithTheSystemsOwnWords) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", "a");
    // "12KB" is refused whole rather than read as 12. The message quotes the argument exactly as
    // typed.
    const auto notANumber = RunCli({"split", "a", "12KB"}, folder.path());
    EXPECT_EQ(notANumber.exitCode, 1u);
    EXPECT_EQ(notANumber.err, "'12KB' is not a valid floating point value.\r\n");
    // A join from a first piece that does not exist fails with code 1. The unchanged listing shows
    // that no output file "out" was left behind.
    const auto missing = RunCli({"join", "none.3h0", "out"}, folder.path());
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a"});
}

TEST(WinCli, SizesBeyondFourGiBSplitAndJoinWhole) {
    TempFolder folder;
    // At 4 GiB plus 4099 bytes, that is 4294971395, the size no longer fits in 32 bits.
    const std::int64_t size = (std::int64_t{4} << 30) + 4099;
    makeSparse(folder / "big", size);
    // 1953124 KiB is 1999998976 bytes per piece. Two pieces take 3999997952 bytes, leaving
    // 294973443 bytes for big.3h2, so exactly three pieces exist.
    const auto split = RunCli({"split", "big", "1953124"}, folder.path());
    ASSERT_EQ(split.exitCode, 0u) << split.err;
    EXPECT_EQ(sizeOf(folder / "big.3h0"), 1953124 * 1024);
    // 1953124 * 1024 still fits an int, but twice that does not, hence the 64-bit factor here.
    EXPECT_EQ(sizeOf(folder / "big.3h2"), size - 2 * 1953124 * std::int64_t{1024});
    EXPECT_FALSE(win_testing::Exists(folder / "big.3h3"));
    const auto join = RunCli({"join", "big.3h0", "joined"}, folder.path());
    ASSERT_EQ(join.exitCode, 0u) << join.err;
    EXPECT_EQ(sizeOf(folder / "joined"), size);
    // The marks at and past the 4 GiB boundary and at the very end make this byte comparison cover
    // offsets beyond 32 bits.
    EXPECT_TRUE(sameBytes(folder / "big", folder / "joined"));
}

TEST(WinCli, AFileTheActionHoldsIsRefusedToAnotherOpener) {
    TempFolder folder;
    // Large enough that the split is still at work when it is looked at.
    const std::int64_t size = std::int64_t{1} << 30;
    makeSparse(folder / "big", size);
    // Started runs the split in the background, so the loop below can look at the folder while it
    // works.
    win_testing::Started split({"split", "big", "100000"}, folder.path());
    // Looked at only once the split has made its first file, so it holds the source by then: an
    // earlier look would itself be the opener that the split is refused by.
    bool refused = false;
    // Polls up to 400 times at 10 ms each, about four seconds. It stops early once a refusal is
    // seen or the split has ended.
    for (int i = 0; i < 400 && split.running() && !refused; ++i) {
        refused = folder.names().size() > 1 && !win_testing::OpenableForReading(folder / "big");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(refused);
    // wait yields the split's exit code once it finishes.
    EXPECT_EQ(split.wait(), 0u);
    // With the split gone, nothing holds the source any more.
    EXPECT_TRUE(win_testing::OpenableForReading(folder / "big"));
}

TEST(WinCli, AFileAnotherProgramHoldsIsRefusedAndTheOldOutputStays) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", win_testing::PatternBytes(5000, 10));
    {
        // While another handle holds the source open, the split must fail with code 1 and create
        // neither pieces nor a record.
        const win_testing::HeldFile other(folder / "a");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(RunCli({"split", "a", "2"}, folder.path()).exitCode, 1u);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"a"});
    }
    // The hold was released when the block above ended, so the same split now succeeds.
    ASSERT_EQ(RunCli({"split", "a", "2"}, folder.path()).exitCode, 0u);
    win_testing::WriteBytes(folder / "out", "the old output");
    const auto before = folder.names();
    // Holding a middle piece makes the join fail. The earlier "out" keeps its content and no other
    // file appears.
    const win_testing::HeldFile other(folder / "a.3h1");
    ASSERT_TRUE(other.held());
    const auto join = RunCli({"join", "a.3h0", "out"}, folder.path());
    EXPECT_EQ(join.exitCode, 1u);
    EXPECT_EQ(win_testing::ReadBytes(folder / "out"), "the old output");
    EXPECT_EQ(folder.names(), before);
}

// Names as Windows takes them: typed in UTF-16, with either slash, in any case, in any character,
// whatever the ANSI code page.

// Chinese, Polish, an emoji (a surrogate pair) and a combining mark: split, the pieces and the
// record named after the source, verified, joined back byte-exact, and said by name.
void unicodeNamesSplitAndJoin() {
    const std::string names[] = {
        "\xE5\xAE\xB6\xE5\xBA\xAD\xE5\xBD\x95\xE5\x83\x8F.mp4", // 家庭录像.mp4
        "\xC5\x81\xC3\xB3\x64\xC5\xBA trip.mp4",                // Łódź trip.mp4
        "\xF0\x9F\x8E\xAC clip.mp4",                            // 🎬 clip.mp4
        "Cafe\xCC\x81 au lait.mp4",                             // Café, e + U+0301
    };
    // The seed is incremented before each use, so the names get contents from seeds 41 to 44.
    std::uint32_t seed = 40;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A fresh folder per name keeps each listing to that name's own set.
        TempFolder folder;
        const std::string bytes = win_testing::PatternBytes(5000, ++seed);
        win_testing::WriteBytes(folder / name, bytes);
        const auto split = RunCli({"split", name, "2"}, folder.path());
        ASSERT_EQ(split.exitCode, 0u) << split.err;
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{name, name + ".3h.xxh128", name + ".3h0", name + ".3h1",
                                            name + ".3h2"}));
        // The record has one line per piece and one for the source, each with the name after two
        // spaces and ending in a newline.
        const std::string record = win_testing::ReadBytes(folder / (name + ".3h.xxh128"));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(record.find("  " + name + ".3h" + std::to_string(i) + "\n"),
                      std::string::npos)
                << record;
        EXPECT_NE(record.find("  " + name + "\n"), std::string::npos) << record;
        // Verify is started from the middle piece, not the first.
        EXPECT_EQ(RunCli({"verify", name + ".3h1"}, folder.path()).exitCode, 0u);
        // The output name adds a space and "joined" before the same characters.
        const std::string output = "joined " + name;
        const auto join = RunCli({"join", name + ".3h0", output}, folder.path());
        ASSERT_EQ(join.exitCode, 0u) << join.err;
        EXPECT_TRUE(win_testing::ReadBytes(folder / output) == bytes);
        // Redirected, what is said is UTF-8, the names in it whole.
        ASSERT_TRUE(::DeleteFileW(win_testing::WideName(folder / (name + ".3h0")).c_str()));
        const auto missing = RunCli({"join", name + ".3h1", "x"}, folder.path());
        EXPECT_EQ(missing.exitCode, 1u);
        EXPECT_EQ(missing.err, "The first piece " + name +
                                   ".3h0 is missing: a set is joined from its first piece.\r\n");
    }
}

TEST(WinCli, NamesOutsideTheAnsiCodePageSplitAndJoin) {
    // The ANSI code page must be 1252 for this test. The same body runs under code page 936 in the
    // GbkCli test below.
    ASSERT_EQ(::GetACP(), 1252u) << "this test runs where the ANSI code page is 1252";
    unicodeNamesSplitAndJoin();
}

// "Ω" has no place in code page 1252, whose nearest spelling there is "O": it names its own file.
TEST(WinCli, ANameTheCodePageCannotHoldNamesItsOwnFileAndNoOther) {
    ASSERT_EQ(::GetACP(), 1252u) << "this test runs where the ANSI code page is 1252";
    TempFolder folder;
    const std::string bytes = win_testing::PatternBytes(3000, 12);
    win_testing::WriteBytes(folder / "a", bytes);
    // At 1 KiB, 3000 bytes give 1024, 1024 and 952: three pieces.
    ASSERT_EQ(RunCli({"split", "a", "1"}, folder.path()).exitCode, 0u);
    win_testing::WriteBytes(folder / "O", "precious");
    const auto join = RunCli({"join", "a.3h0", "\xCE\xA9"}, folder.path());
    ASSERT_EQ(join.exitCode, 0u) << join.err;
    // The bystander file "O" must keep its content, and the joined bytes must be found only under
    // the exact name.
    EXPECT_EQ(win_testing::ReadBytes(folder / "O"), "precious");
    EXPECT_TRUE(win_testing::ReadBytes(folder / "\xCE\xA9") == bytes);
}

// A lone surrogate is no character: refused with the reason, and no file takes its place.
TEST(WinCli, ANameWithALoneSurrogateIsRefusedWithTheReason) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", win_testing::PatternBytes(3000, 12));
    ASSERT_EQ(RunCli({"split", "a", "1"}, folder.path()).exitCode, 0u);
    const auto before = folder.names();
    // RunCliWide passes UTF-16 arguments as they are. This is how an unpaired surrogate can reach
    // the program, since it has no UTF-8 form.
    const auto join = win_testing::RunCliWide({L"join", L"a.3h0", L"b\xD800\x63"}, folder.path());
    EXPECT_EQ(join.exitCode, 1u);
    // The unpaired unit appears as the Unicode replacement character. The literal is split before
    // "c" because c is a hex digit that the \xBD escape would otherwise absorb.
    EXPECT_EQ(join.err, "The name b\xEF\xBF\xBD"
                        "c has characters that this system's character set (Unicode) cannot "
                        "hold.\r\n");
    // The unchanged listing shows the refusal created no file at all.
    EXPECT_EQ(folder.names(), before);
}

TEST(WinCli, ForwardSlashesAndAnotherCaseNameTheSameSet) {
    TempFolder folder;
    ASSERT_TRUE(::CreateDirectoryA((folder / "sub").c_str(), nullptr));
    const std::string bytes = win_testing::PatternBytes(5000, 13);
    win_testing::WriteBytes(folder / "sub\\Movie.avi", bytes);
    // The source was written with a backslash but is named to the split with a forward slash.
    ASSERT_EQ(RunCli({"split", "sub/Movie.avi", "2"}, folder.path()).exitCode, 0u);
    // The record names the pieces alone, so it travels with them.
    const std::string record = win_testing::ReadBytes(folder / "sub\\Movie.avi.3h.xxh128");
    EXPECT_NE(record.find("  Movie.avi.3h0\n"), std::string::npos) << record;
    EXPECT_EQ(RunCli({"verify", "sub\\Movie.avi.3h0"}, folder.path()).exitCode, 0u);
    // A new split spelt in another case replaces that set, record and all, and keeps nothing.
    ASSERT_EQ(RunCli({"split", "sub\\movie.avi", "1"}, folder.path()).exitCode, 0u);
    EXPECT_EQ(RunCli({"verify", "sub/MOVIE.AVI.3h0"}, folder.path()).exitCode, 0u);
    const auto join = RunCli({"join", "SUB/movie.AVI.3h0", "joined"}, folder.path());
    ASSERT_EQ(join.exitCode, 0u) << join.err;
    EXPECT_TRUE(win_testing::ReadBytes(folder / "joined") == bytes);
    std::vector<std::string> expected = {"Movie.avi", "Movie.avi.3h.xxh128"};
    for (int i = 0; i < 5; ++i)
        expected.push_back("Movie.avi.3h" + std::to_string(i));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "sub"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    // The new pieces may carry either spelling; what counts is that nothing else is left.
    ASSERT_EQ(names.size(), expected.size());
    // CompareStringOrdinal with TRUE ignores case, so a piece spelt "movie.avi.3h0" still equals
    // "Movie.avi.3h0". The names are plain ASCII, so widening each byte is enough.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(::CompareStringOrdinal(
                      std::wstring(names[i].begin(), names[i].end()).c_str(), -1,
                      std::wstring(expected[i].begin(), expected[i].end()).c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << names[i];
    // The top folder holds only the join's output and sub, so neither split placed anything
    // outside sub.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"joined", "sub"}));
}

TEST(WinCli, AFirstPieceNamedInAnotherCaseIsStillCheckedAgainstTheRecord) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "Movie.avi", win_testing::PatternBytes(5000, 15));
    ASSERT_EQ(RunCli({"split", "Movie.avi", "2"}, folder.path()).exitCode, 0u);
    std::string piece = win_testing::ReadBytes(folder / "Movie.avi.3h1");
    // Flipping the lowest bit of byte 10 keeps the piece's size the same, so only the record's
    // hash can tell it apart.
    piece[10] ^= 1;
    win_testing::WriteBytes(folder / "Movie.avi.3h1", piece);
    const auto before = folder.names();
    // Both spellings are tried against the one listing taken before. Neither the failed verify nor
    // the failed join may leave an "out" file.
    for (const std::string first : {"Movie.avi.3h0", "MOVIE.AVI.3H0"}) {
        SCOPED_TRACE(first);
        const auto verify = RunCli({"verify", first}, folder.path());
        EXPECT_EQ(verify.exitCode, 1u);
        EXPECT_NE(verify.err.find("does not match the record"), std::string::npos) << verify.err;
        EXPECT_EQ(RunCli({"join", first, "out"}, folder.path()).exitCode, 1u);
        EXPECT_EQ(folder.names(), before);
    }
    // A slash in what is no path stays as typed.
    const auto size = RunCli({"split", "Movie.avi", "1/2"}, folder.path());
    EXPECT_EQ(size.exitCode, 1u);
    EXPECT_NE(size.err.find("'1/2'"), std::string::npos) << size.err;
}

TEST(WinCli, APieceOrVolumeNamedInAnotherCaseLeadsToItsWholeSet) {
    TempFolder folder;
    const std::string bytes = win_testing::PatternBytes(5000, 17);
    win_testing::WriteBytes(folder / "Movie.avi", bytes);
    ASSERT_EQ(RunCli({"split", "Movie.avi", "1"}, folder.path()).exitCode, 0u); // five pieces
    // Starting pieces include the last and middle ones. From the second round on, each join writes
    // over an existing "out" and must still succeed.
    for (const std::string start : {"MOVIE.AVI.3H3", "movie.avi.3h4", "Movie.AVI.3H1"}) {
        SCOPED_TRACE(start);
        const auto join = RunCli({"join", start, "out"}, folder.path());
        EXPECT_EQ(join.exitCode, 0u) << join.err;
        EXPECT_TRUE(win_testing::ReadBytes(folder / "out") == bytes);
        const auto verify = RunCli({"verify", start}, folder.path());
        // The exact success text is checked for each starting spelling.
        EXPECT_EQ(verify.out, "The set is complete and matches its record.\r\n") << verify.err;
    }
    // The record still decides, from whichever piece the set is reached.
    std::string piece = win_testing::ReadBytes(folder / "Movie.avi.3h2");
    piece[3] ^= 1;
    win_testing::WriteBytes(folder / "Movie.avi.3h2", piece);
    const auto damaged = RunCli({"join", "MOVIE.AVI.3H4", "out2"}, folder.path());
    EXPECT_EQ(damaged.exitCode, 1u);
    // The error spells the piece with the stem as typed and the program's own lowercase "3h"
    // suffix.
    EXPECT_NE(damaged.err.find("Piece MOVIE.AVI.3h2 does not match the record"), std::string::npos)
        << damaged.err;
    ASSERT_TRUE(::DeleteFileA((folder / "Movie.avi.3h0").c_str()));
    // The listing is taken after the deletion, so the failed join must add nothing, not even
    // "out2".
    const auto before = folder.names();
    const auto missing = RunCli({"join", "MOVIE.AVI.3H2", "out2"}, folder.path());
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_EQ(
        missing.err,
        "The first piece MOVIE.AVI.3h0 is missing: a set is joined from its first piece.\r\n");
    EXPECT_EQ(folder.names(), before);

    // Another tool's numbered volumes, spelt in another case.
    for (int i = 1; i <= 3; ++i)
        win_testing::WriteBytes(folder / ("Archive.7z.00" + std::to_string(i)),
                                bytes.substr((i - 1) * 2000, 2000));
    // The join starts from the middle volume, spelt in capitals.
    const auto volumes = RunCli({"join", "ARCHIVE.7Z.002", "whole"}, folder.path());
    EXPECT_EQ(volumes.exitCode, 0u) << volumes.err;
    EXPECT_TRUE(win_testing::ReadBytes(folder / "whole") == bytes);
    // Removing the middle volume leaves a gap below the last one, which the join must report.
    ASSERT_TRUE(::DeleteFileA((folder / "Archive.7z.002").c_str()));
    const auto gap = RunCli({"join", "archive.7z.003", "whole2"}, folder.path());
    EXPECT_EQ(gap.exitCode, 1u);
    EXPECT_EQ(
        gap.err,
        "Piece archive.7z.002 is missing, but later pieces exist: the set is incomplete.\r\n");
}

// Run under a locale whose ANSI code page is 936: names whose trail bytes there equal the
// backslash are Unicode characters like any other.
TEST(GbkCli, NamesWithBackslashTrailBytesSplitAndJoin) {
    ASSERT_EQ(::GetACP(), 936u) << "this test runs where the ANSI code page is 936";
    TempFolder folder;
    // 乗 (0x81 0x5C in code page 936) and 盶 (0xB1 0x5C): the second byte of each is a
    // backslash's value there.
    const std::string folderName = "\xE4\xB9\x97";
    const std::string name = "a\xE7\x9B\xB6.bin";
    ASSERT_TRUE(win_testing::MakeFolder(folder / folderName));
    const std::string inner = folder / folderName;
    const std::string bytes = win_testing::PatternBytes(5000, 11);
    // The source sits inside a folder whose own name holds such a character, so the whole path is
    // exercised.
    win_testing::WriteBytes(inner + "\\" + name, bytes);
    const auto split = RunCli({"split", inner + "\\" + name, "2"}, folder.path());
    ASSERT_EQ(split.exitCode, 0u) << split.err;
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    // The listing goes through the wide API and is converted to UTF-8. This shows the names as
    // stored, whatever the code page.
    const HANDLE search = ::FindFirstFileW(win_testing::WideName(inner + "\\*").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Entries starting with '.' are skipped, which drops "." and "..".
    do
        if (entry.cFileName[0] != L'.')
            names.push_back(win_testing::Utf8Name(entry.cFileName));
    while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{name, name + ".3h.xxh128", name + ".3h0",
                                               name + ".3h1", name + ".3h2"}));
    // The output is named with the character alone, inside the same folder.
    const auto join = RunCli({"join", inner + "\\" + name + ".3h0", inner + "\\" + "\xE7\x9B\xB6"},
                             folder.path());
    ASSERT_EQ(join.exitCode, 0u) << join.err;
    EXPECT_EQ(win_testing::ReadBytes(inner + "\\\xE7\x9B\xB6"), bytes);
    // The set matches the record that names its pieces.
    const auto verify = RunCli({"verify", inner + "\\" + name + ".3h0"}, folder.path());
    EXPECT_EQ(verify.exitCode, 0u) << verify.err;
}

TEST(GbkCli, NamesOutsideTheAnsiCodePageSplitAndJoin) {
    ASSERT_EQ(::GetACP(), 936u) << "this test runs where the ANSI code page is 936";
    unicodeNamesSplitAndJoin();
}

// Run where the regional decimal separator is the comma: the size is read with it.
TEST(CommaCli, TheRegionalDecimalSeparatorReadsTheSize) {
    // The test runs only when the environment says the locale's decimal separator is a comma.
    const char* expected = std::getenv("KERBOLO_EXPECTED_DECIMAL");
    ASSERT_TRUE(expected && std::string(expected) == ",") << "this test runs under a comma locale";
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", win_testing::PatternBytes(4000, 12));
    // Under the comma locale "1.5" is refused with code 1, and no piece or record is created.
    EXPECT_EQ(RunCli({"split", "a", "1.5"}, folder.path()).exitCode, 1u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a"});
    // "1,5" reads as 1.5 KiB, or 1536 bytes. 4000 bytes then give 1536, 1536 and 928.
    const auto split = RunCli({"split", "a", "1,5"}, folder.path());
    ASSERT_EQ(split.exitCode, 0u) << split.err;
    EXPECT_EQ(sizeOf(folder / "a.3h0"), 1536);
    EXPECT_EQ(sizeOf(folder / "a.3h2"), 4000 - 2 * 1536);
}

} // namespace
