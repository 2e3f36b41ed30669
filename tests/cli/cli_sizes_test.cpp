// kerbolo-cli split's sizes as people say them (-b, -n), checked against GNU split's own reading
// of the same texts; a set written into another folder (--into); the reasons a failed write
// names, under real conditions.

#include "cli_runner.h"
#include "mounts.h"
#include "temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cli_testing::CliRun;
using cli_testing::CliSetup;
using cli_testing::RunCli;
using testing_support::Mount;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Result of one shell command: status stays -1 when the pipe cannot be opened or the command does
// not end by exiting.
struct Shell {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the command through the shell with its standard error sent into standard output, and reads
// the pipe in 4,096-byte blocks until fread gives nothing more.
Shell shell(const std::string& command) {
    Shell result;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.output.append(buffer, got);
        const int status = ::pclose(pipe);
        // pclose gives a wait status, not an exit code; a command killed by a signal is kept as
        // -1, so a check against 0 or 1 cannot mistake it for a normal end.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// The sizes of our pieces NAME.3h0, NAME.3h1, ... in order, removed as they are read with the
// record.
std::vector<std::uintmax_t> takeOurPieces(const TempFolder& folder, const std::string& name) {
    std::vector<std::uintmax_t> sizes;
    // Counting stops at the first missing number, so pieces after a gap are neither sized nor
    // removed.
    for (int i = 0; fs::exists(folder / (name + ".3h" + std::to_string(i))); ++i) {
        const std::string piece = folder / (name + ".3h" + std::to_string(i));
        sizes.push_back(fs::file_size(piece));
        fs::remove(piece);
    }
    // The record goes too, so the next case starts from a folder holding only its source.
    fs::remove(folder / (name + ".3h.xxh128"));
    return sizes;
}

// GNU split's pieces of `name` as `options` ask, their sizes in order; they are removed again.
// Its status and message when it refuses.
std::vector<std::uintmax_t> gnuPieces(const TempFolder& folder, const std::string& name,
                                      const std::string& options, Shell& run) {
    // Six-letter suffixes are enough for the smallest sizes in the table: "b" means 512 bytes to
    // GNU split, so 2,200,000 bytes make 4,297 pieces. The caller quotes the options itself.
    run = shell("cd '" + folder.path().string() + "' && split -a 6 " + options + " '" + name +
                "' gnu.");
    std::vector<std::uintmax_t> sizes;
    for (const std::string& entry : folder.names()) {
        // rfind from position 0 only matches at the start, so this keeps the entries whose names
        // begin with the "gnu." prefix. When split refuses, there are none and the list is empty.
        if (entry.rfind("gnu.", 0) != 0)
            continue;
        sizes.push_back(fs::file_size(folder / entry));
        fs::remove(folder / entry);
    }
    return sizes;
}

// How a text of -b ends: pieces, or one of the refusals of the piece size, or wrong usage.
enum class Reading { Pieces, TooLarge, TooSmall, NotASize };

// Each text is given to GNU split and to ours in the same folder. Where both cut, the lists of
// piece sizes must match. Where ours refuses, the status and the exact message show which kind of
// refusal it was. The table pins our upper bound: 1,999,999,999 and "1G" cut, while 2,000,000,000,
// "2G" and "2GB" are refused. A leading blank, "+" and a leading zero are taken, but a trailing
// blank, " K" and "+K" are not.
TEST(CliSizes, BytesAreReadAsGnuSplitReadsThem) {
    if (shell("split --version").status != 0)
        GTEST_SKIP() << "GNU split is not installed";
    TempFolder folder;
    // 2,200,000 bytes: at "1MB" this is two pieces of 1,000,000 and one of 200,000, as the last
    // loop checks.
    const std::string bytes = PatternBytes(2'200'000);
    WriteFile(folder / "image.iso", bytes);
    const struct {
        const char* text;
        Reading reading;
    } cases[] = {
        {"300000", Reading::Pieces},       {"+300000", Reading::Pieces},
        {" 300000", Reading::Pieces},      {"0300000", Reading::Pieces},
        {"100K", Reading::Pieces},         {"100k", Reading::Pieces},
        {"100KB", Reading::Pieces},        {"100kB", Reading::Pieces},
        {"100KiB", Reading::Pieces},       {"100KD", Reading::Pieces},
        {"1M", Reading::Pieces},           {"1m", Reading::Pieces},
        {"1MB", Reading::Pieces},          {"1MiB", Reading::Pieces},
        {"1000b", Reading::Pieces},        {"K", Reading::Pieces},
        {"KB", Reading::Pieces},           {"b", Reading::Pieces},
        {"MiB", Reading::Pieces},          {"1GB", Reading::Pieces},
        {"1G", Reading::Pieces},           {"1999999999", Reading::Pieces},
        {"2000000000", Reading::TooLarge}, {"2GB", Reading::TooLarge},
        {"2G", Reading::TooLarge},         {"1T", Reading::TooLarge},
        {"7E", Reading::TooLarge},         {"1Y", Reading::TooLarge},
        {"8E", Reading::TooLarge},         {"99999999999999999999", Reading::TooLarge},
        {"0", Reading::TooSmall},          {"00", Reading::TooSmall},
        {"0K", Reading::TooSmall},         {"", Reading::NotASize},
        {"-5", Reading::NotASize},         {"1.5K", Reading::NotASize},
        {"1,5K", Reading::NotASize},       {"1e3", Reading::NotASize},
        {"0x10", Reading::NotASize},       {"300000 ", Reading::NotASize},
        {"1Ki", Reading::NotASize},        {"1kib", Reading::NotASize},
        {"1Kb", Reading::NotASize},        {"1MBB", Reading::NotASize},
        {"1KBi", Reading::NotASize},       {"1g", Reading::NotASize},
        {"1t", Reading::NotASize},         {"1B", Reading::NotASize},
        {"1c", Reading::NotASize},         {"1bB", Reading::NotASize},
        {"k12", Reading::NotASize},        {"12kk", Reading::NotASize},
        {" K", Reading::NotASize},         {"+K", Reading::NotASize},
    };
    // GNU split's pieces are sized and removed before ours runs, so the two sets never share the
    // folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("-b '") + c.text + "'");
        Shell gnu;
        // The single quotes keep the empty text and the texts with blanks as one argument to
        // split.
        const auto theirs = gnuPieces(folder, "image.iso", std::string("-b '") + c.text + "'", gnu);
        const CliRun run = RunCli(folder, {"split", "-b", c.text, "image.iso"});
        const auto ours = takeOurPieces(folder, "image.iso");
        switch (c.reading) {
        case Reading::Pieces:
            // A fatal check: if GNU split refuses a text we cut, comparing against an empty list
            // says nothing.
            ASSERT_EQ(gnu.status, 0) << gnu.output;
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "Success!\n");
            // Equal vectors mean the same number of pieces and the same size at each position.
            EXPECT_EQ(ours, theirs);
            break;
        case Reading::TooLarge:
            // GNU split takes it (one piece here), or finds it beyond its own range.
            EXPECT_TRUE(gnu.status == 0 || gnu.output.find("Value too large") != std::string::npos)
                << gnu.output;
            // Status 1 is a refused size. Status 2 is wrong usage, as in the NotASize case.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "Too enough for this file,Please reset the file size!\n");
            EXPECT_TRUE(ours.empty());
            break;
        case Reading::TooSmall:
            EXPECT_NE(gnu.output.find("out of range"), std::string::npos) << gnu.output;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "The piece size must be at least one byte!\n");
            EXPECT_TRUE(ours.empty());
            break;
        case Reading::NotASize:
            EXPECT_EQ(gnu.status, 1);
            // The search starts past "bytes: ", and a second ": " there would be GNU split adding
            // a reason such as a range. Finding none means it refused the text as not a size at
            // all.
            EXPECT_EQ(gnu.output.find(": ", gnu.output.find("bytes: ") + 7), std::string::npos)
                << "GNU split refuses it as no size, with no reason of range: " << gnu.output;
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, std::string("kerbolo-cli: invalid size for --bytes: '") + c.text +
                                   "'\nTry 'kerbolo-cli --help' for more information.\n");
            EXPECT_TRUE(ours.empty());
            break;
        }
        // Whatever the reading, neither tool may leave a piece or a record behind.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"image.iso"});
    }
    // Every spelling of the option reads the same, and the pieces join back.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"split", "--bytes", "1MB", "image.iso"},
                                               {"split", "--bytes=1MB", "image.iso"},
                                               {"split", "image.iso", "-b1MB"},
                                               {"-b", "1MB", "split", "image.iso"}}) {
        // arguments[1] differs in each of the four spellings, so it labels the case.
        SCOPED_TRACE(arguments[1]);
        ASSERT_EQ(RunCli(folder, arguments).status, 0);
        // join is handed the third piece, not the first, and still rebuilds the whole file.
        ASSERT_EQ(RunCli(folder, {"join", "image.iso.3h2", "back"}).status, 0);
        EXPECT_TRUE(ReadFile(folder / "back") == bytes);
        // This also clears the pieces and the record before the next spelling runs.
        EXPECT_EQ(takeOurPieces(folder, "image.iso"),
                  (std::vector<std::uintmax_t>{1'000'000, 1'000'000, 200'000}));
        fs::remove(folder / "back");
    }
}

// Cuts into a count of pieces with -n. The piece count is compared with GNU split's, and the sizes
// with its -b cut at the rounded-up length. Counts no single length can reach are refused with a
// worked message.
TEST(CliSizes, PiecesAreCutAsGnuSplitCutsThem) {
    if (shell("split --version").status != 0)
        GTEST_SKIP() << "GNU split is not installed";
    TempFolder folder;
    // Each case is a source length and the count text. The count is text, so "+4" reaches both
    // tools as written.
    const struct {
        std::int64_t size;
        const char* count;
    } cases[] = {{3000, "3"}, {3001, "3"}, {3002, "3"}, {4096, "1"},  {4096, "7"},
                 {20, "5"},   {21, "5"},   {7, "7"},    {1000, "30"}, {999999, "+4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in " + c.count);
        const std::string bytes = PatternBytes(static_cast<std::size_t>(c.size));
        WriteFile(folder / "f", bytes);
        Shell gnu;
        const auto theirs = gnuPieces(folder, "f", std::string("-n ") + c.count, gnu);
        ASSERT_EQ(gnu.status, 0) << gnu.output;
        const CliRun run = RunCli(folder, {"split", "-n", c.count, "f"});
        EXPECT_EQ(run.status, 0) << run.err;
        // join must run before takeOurPieces, which deletes the pieces.
        ASSERT_EQ(RunCli(folder, {"join", "f.3h0", "back"}).status, 0);
        EXPECT_TRUE(ReadFile(folder / "back") == bytes);
        fs::remove(folder / "back");
        const auto ours = takeOurPieces(folder, "f");
        // As many pieces as GNU split makes; where the size divides, the same ones. Elsewhere
        // GNU split's last piece takes the remainder on top, which a set of ours never has
        // (every piece but the last as long as the first): ours are those GNU split makes of
        // the rounded-up length.
        EXPECT_EQ(ours.size(), theirs.size());
        // stoll accepts the leading '+' of "+4".
        const std::int64_t n = std::stoll(c.count);
        Shell rounded;
        const auto ofRoundedLength =
            gnuPieces(folder, "f", "-b " + std::to_string(c.size / n + (c.size % n != 0)), rounded);
        // Where the length divides, as with 3000 in 3, ours match GNU split's own -n cut.
        EXPECT_EQ(ours, c.size % n == 0 ? theirs : ofRoundedLength);
    }
    // Sizes that no one piece length cuts into that many pieces: refused, nothing written.
    const struct {
        std::int64_t size;
        const char* count;
        const char* message;
    } refused[] = {
        {10, "6", "f has 10 bytes: it cannot be cut into 6 pieces of one size.\n"},
        {10, "11", "f has 10 bytes: it cannot be cut into 11 pieces of one size.\n"},
        {0, "2", "f has 0 bytes: it cannot be cut into 2 pieces of one size.\n"},
        {5000, "99999999999999999999",
         "f has 5,000 bytes: it cannot be cut into 9,223,372,036,854,775,807 pieces of one "
         "size.\n"},
    };
    // 10 in 6 fails because the rounded length is 2, which gives five pieces. A count past range
    // is reported as the largest signed 64-bit value, and byte counts are grouped with commas.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        WriteFile(folder / "f", PatternBytes(static_cast<std::size_t>(c.size)));
        const CliRun run = RunCli(folder, {"split", "--pieces", c.count, "f"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"f"});
    }
    WriteFile(folder / "f", PatternBytes(10));
    // The same refusal in the language chosen by --lang before the command.
    const CliRun chinese = RunCli(folder, {"--lang", "cn", "split", "--pieces=6", "f"});
    EXPECT_EQ(chinese.err, "f 有 10 字节：无法分割成 6 个同样大小的分块。\n");
}

// Every misuse ends with status 2, nothing on standard output, and the message followed by the
// help hint.
TEST(CliSizes, WrongUsageOfTheSizeOptions) {
    TempFolder folder;
    WriteFile(folder / "f", PatternBytes(5000));
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"split", "-b", "1K", "-n", "2", "f"}, "--bytes and --pieces cannot be used together"},
        {{"split", "-b", "1K", "f", "2"}, "split takes exactly one argument with --bytes"},
        {{"split", "-n", "2"}, "split takes exactly one argument with --pieces"},
        {{"join", "-b", "1K", "f.3h0", "out"}, "--bytes is for split only"},
        {{"verify", "--pieces", "3", "f.3h0"}, "--pieces is for split only"},
        {{"split", "f", "-b"}, "--bytes takes a size"},
        {{"split", "f", "--pieces"}, "--pieces takes a count of pieces"},
        {{"split", "-n", "0", "f"}, "invalid count of pieces for --pieces: '0'"},
        {{"split", "-n", "3K", "f"}, "invalid count of pieces for --pieces: '3K'"},
        {{"split", "-n", "-3", "f"}, "invalid count of pieces for --pieces: '-3'"},
        {{"split", "--bytes=", "f"}, "invalid size for --bytes: ''"},
        {{"split", "-bogus", "f"}, "invalid size for --bytes: 'ogus'"},
    };
    // "-bogus" is read as -b with "ogus" joined to it. This is why its message quotes 'ogus'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CliRun run = RunCli(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kerbolo-cli: " + c.problem +
                               "\nTry 'kerbolo-cli --help' for more information.\n");
    }
    // After `--`, a text: a source named -b.
    WriteFile(folder / "-b", PatternBytes(3000));
    // 3000 bytes in 3 pieces gives 1000 each, and the third piece checked here is named after the
    // source "-b".
    EXPECT_EQ(RunCli(folder, {"split", "-n", "3", "--", "-b"}).status, 0);
    EXPECT_EQ(fs::file_size(folder / "-b.3h2"), 1000u);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not hang on directory order. '.' sorts before '0', which puts the
    // record ahead of piece 0 in the expected list.
    std::sort(names.begin(), names.end());
    return names;
}

// A source on a read-only file system, cut into a folder on another one, and again there.
TEST(CliInto, WritesTheSetInAnotherFolderUnderTheSourcesName) {
    // Mounting tmpfs needs root. Without it the test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    TempFolder place;
    fs::create_directory(place / "ro");
    fs::create_directory(place / "stick");
    // Two small tmpfs mounts, so the source and the output sit on different file systems.
    Mount ro = Mount::Tmpfs(place / "ro", "size=1m");
    Mount stick = Mount::Tmpfs(place / "stick", "size=1m");
    if (!ro.ok() || !stick.ok())
        GTEST_SKIP() << ro.why() << stick.why();
    const std::string bytes = PatternBytes(300'000);
    WriteFile(place / "ro/movie.avi", bytes);
    // The source is written first and the mount is made read-only only afterwards.
    ASSERT_TRUE(ro.remount(true));
    fs::create_directory(place / "disk");
    // A bare second argument is read as kibibytes here: 100 gives 102,400-byte pieces, and 300,000
    // − 2 × 102,400 = 95,200. 64KiB gives four pieces of 65,536 and 37,856 left over. The relative
    // "stick" and "ro/movie.avi" resolve from place, where RunCli runs.
    const struct {
        std::vector<std::string> arguments;
        const char* folder;
        std::vector<std::uintmax_t> sizes;
    } cases[] = {
        {{"split", "--into", place / "disk", place / "ro/movie.avi", "100"},
         "disk",
         {102'400, 102'400, 95'200}},
        // Again over that set, with fewer pieces: the older third goes.
        {{"split", "-n", "2", "--into=" + place / "disk/", place / "ro/movie.avi"},
         "disk",
         {150'000, 150'000}},
        {{"--into", "stick", "split", "-b", "64KiB", "ro/movie.avi"},
         "stick",
         {65'536, 65'536, 65'536, 65'536, 37'856}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        // All runs use one folder. The second case rewrites the first's set, and the name check
        // shows the third piece is gone.
        const CliRun run = RunCli(place, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Success!\n");
        const std::string folder = place / c.folder;
        std::vector<std::string> expected{"movie.avi.3h.xxh128"};
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            expected.push_back("movie.avi.3h" + std::to_string(i));
            EXPECT_EQ(fs::file_size(folder + "/movie.avi.3h" + std::to_string(i)), c.sizes[i]);
        }
        EXPECT_EQ(namesIn(folder), expected);
        // verify is pointed at a middle piece and still checks the whole set.
        const CliRun verify = RunCli(place, {"verify", folder + "/movie.avi.3h1"});
        EXPECT_EQ(verify.out, "The set is complete and matches its record.\n");
        ASSERT_EQ(RunCli(place, {"join", folder + "/movie.avi.3h0", place / "back"}).status, 0);
        EXPECT_TRUE(ReadFile(place / "back") == bytes);
        fs::remove(place / "back");
    }
    // The read-only source folder gained nothing.
    EXPECT_EQ(namesIn(place / "ro"), std::vector<std::string>{"movie.avi"});
    // Beside the read-only source, as before: refused with the reason.
    EXPECT_EQ(RunCli(place, {"split", "ro/movie.avi", "100"}).err,
              "Cannot write a piece file! The folder is on a read-only file system.\n");
    // Usage.
    for (const auto& [arguments, problem] :
         {std::pair{std::vector<std::string>{"split", "ro/movie.avi", "100", "--into"},
                    "--into takes a folder"},
          std::pair{std::vector<std::string>{"split", "--into=", "ro/movie.avi", "100"},
                    "--into takes a folder"},
          std::pair{std::vector<std::string>{"join", "--into", "disk", "a", "b"},
                    "--into is for split only"}}) {
        // --into misuse is a usage error with status 2, like the size options.
        const CliRun run = RunCli(place, arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("kerbolo-cli: ") + problem +
                               "\nTry 'kerbolo-cli --help' for more information.\n");
    }
}

// Gives f_bavail × f_frsize, the blocks free to unprivileged users in bytes, or -1 when statvfs
// fails.
std::int64_t freeBytesIn(const std::string& folder) {
    struct statvfs facts;
    if (::statvfs(folder.c_str(), &facts) != 0)
        return -1;
    return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
}

// "Cannot write a piece file!" and then why, in both languages, from real conditions.
TEST(CliSizes, AFailedWriteSaysWhy) {
    // Root is needed both to mount and to run the CLI as user 65534 later.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount and to act as another user";
    TempFolder place;
    fs::create_directory(place / "disk");
    // 2 MiB with a 1,500,000-byte source: the pieces would need another 1,500,000 bytes, more than
    // is left.
    Mount disk = Mount::Tmpfs(place / "disk", "size=2m");
    if (!disk.ok())
        GTEST_SKIP() << disk.why();
    const std::string source = place / "disk/big.iso";
    WriteFile(source, PatternBytes(1'500'000));

    // No space: the pieces need the source's bytes, beside it only what is left is free.
    for (const char* language : {"en", "cn"}) {
        SCOPED_TRACE(language);
        const CliRun run = RunCli(place, {"--lang", language, "split", "-b", "100K", source});
        EXPECT_EQ(run.status, 1);
        // Groups the digits from the right: "1500000" gets a comma at 4 and then at 1, giving
        // "1,500,000". Stopping at position 0 keeps a comma off the front. The count is read after
        // the run, so it must equal what the message reports.
        const std::string free = [&] {
            std::string grouped = std::to_string(freeBytesIn(place / "disk"));
            for (int at = static_cast<int>(grouped.size()) - 3; at > 0; at -= 3)
                grouped.insert(static_cast<std::size_t>(at), ",");
            return grouped;
        }();
        EXPECT_EQ(run.err, std::string(language) == "en"
                               ? "Cannot write a piece file! There is not enough space: the "
                                 "pieces need 1,500,000 bytes, and " +
                                     free + " bytes are free there.\n"
                               : "写入分块文件出错! 空间不足：分块需要 1,500,000 字节，那里只有 " +
                                     free + " 字节可用。\n");
        // Only the first entry listed is checked, and it must be the source.
        EXPECT_EQ(fs::directory_iterator(place / "disk")->path().filename(), "big.iso");
    }

    // No files left (inodes), with bytes to spare: no count of bytes is said.
    {
        fs::create_directory(place / "few");
        // nr_inodes=4 leaves room for very few files while bytes are plentiful: 5000 bytes in 1K
        // pieces make five pieces and a record.
        Mount few = Mount::Tmpfs(place / "few", "size=2m,nr_inodes=4");
        ASSERT_TRUE(few.ok()) << few.why();
        WriteFile(place / "few/f", PatternBytes(5000));
        for (const auto& [language, message] :
             {std::pair{"en", "Cannot write a piece file! There is no room for the pieces there: "
                              "the file system, or the user's quota on it, takes no more.\n"},
              std::pair{"cn", "写入分块文件出错! "
                              "那里没有空间存放分块：文件系统或用户在其上的配额已满。\n"}}) {
            const CliRun run =
                RunCli(place, {"--lang", language, "split", "-b", "1K", place / "few/f"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, message);
        }
    }

    // A read-only file system.
    ASSERT_TRUE(disk.remount(true));
    for (const auto& [language, message] :
         {std::pair{"en", "Cannot write a piece file! The folder is on a read-only file system.\n"},
          std::pair{"cn", "写入分块文件出错! 该文件夹所在的文件系统是只读的。\n"}}) {
        // The remount above makes the folder beside the source read-only; the next one restores
        // writing for the permission case.
        const CliRun run = RunCli(place, {"--lang", language, "split", "-n", "2", source});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
    ASSERT_TRUE(disk.remount(false));

    // A folder the user may read and not write (root may write anywhere: another user runs it).
    fs::create_directory(place / "disk/shared");
    WriteFile(place / "disk/shared/small", PatternBytes(3000));
    // User 65534 can pass through place and disk without listing them. It can read shared and
    // small, but nothing lets it write in shared.
    fs::permissions(place.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(place / "disk", fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(place / "disk/shared",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(place / "disk/shared/small", fs::perms::owner_all | fs::perms::others_read);
    // Run as that user, because the check asks for a folder the runner may not write.
    CliSetup nobody;
    nobody.user = 65534;
    for (const auto& [language, message] :
         {std::pair{"en", "Cannot write a piece file! You have no permission to write in the "
                          "folder.\n"},
          std::pair{"cn", "写入分块文件出错! 您没有在该文件夹中写入的权限。\n"}}) {
        const CliRun run = RunCli(
            place, {"--lang", language, "split", "-n", "3", place / "disk/shared/small"}, nobody);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
    // The first entry listed in shared is still the source.
    EXPECT_EQ(fs::directory_iterator(place / "disk/shared")->path().filename(), "small");
}

// A path at the system's limit: every name fits, yet a piece's whole path does not.
TEST(CliSizes, APathTooLongForAPieceSaysWhy) {
    TempFolder place;
    // The path limit here includes the terminating zero, so usable paths are one byte shorter.
    const long longest = ::pathconf(place.path().c_str(), _PC_PATH_MAX);
    if (longest <= 0 || longest > 8192)
        GTEST_SKIP() << "no path length limit to reach here";
    // The source's whole path one byte short of the limit (with its terminating zero).
    std::string folder = place.path().string();
    // Adds 200-byte folders while one more still leaves 50 bytes for the file name. Every single
    // name stays short while the whole path grows toward the limit.
    while (folder.size() + 1 + 200 + 1 + 50 < static_cast<std::size_t>(longest)) {
        folder += "/" + std::string(200, 'd');
        fs::create_directory(folder);
    }
    // The file name takes up what remains. With a limit of 4,096 the source path is 4,094 bytes,
    // and a piece name adds four bytes, reaching 4,098.
    const std::string source =
        folder + "/" + std::string(static_cast<std::size_t>(longest) - 2 - folder.size() - 1, 'f');
    ASSERT_EQ(source.size(), static_cast<std::size_t>(longest) - 2);
    WriteFile(source, PatternBytes(5000));
    for (const auto& [language, message] :
         {std::pair{"en", "Cannot write a piece file! A name is too long for the file system "
                          "there.\n"},
          std::pair{"cn", "写入分块文件出错! 文件名对那里的文件系统来说太长。\n"}}) {
        // Each name fits, yet a piece's whole path passes the limit, and the message must name the
        // length as the reason in each language.
        const CliRun run = RunCli(place, {"--lang", language, "split", "-b", "2K", source});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
}

} // namespace
