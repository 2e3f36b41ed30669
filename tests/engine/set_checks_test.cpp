// What the checks of a set hold against outputs that keep what they are given, file systems whose
// times hide writes, devices, and hostile records and names.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/set_record.h"
#include "engine/split.h"
#include "mounts.h"
#include "platform/locale_facts.h"
#include "temp_folder.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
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

constexpr std::size_t PieceBytes = 300 * 1024; // longer than one chunk of the buffered copy

void writeAt(const std::string& path, const std::string& bytes, off_t offset) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void flipByte(const std::string& path, off_t offset) {
    std::string bytes = ReadFile(path);
    bytes[static_cast<std::size_t>(offset)] ^= 1;
    writeAt(path, bytes.substr(static_cast<std::size_t>(offset), 1), offset);
}

// Reads everything that arrives at a descriptor (a FIFO's reading end, a terminal's master) on a
// thread of its own, so a writer never waits for room.
class Drain {
public:
    explicit Drain(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Drain() { finish(); }
    // What arrived, once the writer is done.
    const std::string& finish() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        return got_;
    }

private:
    void run() {
        char buffer[1 << 16];
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            const bool last = done_;
            if (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN)) {
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    got_.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
            }
            if (last)
                return;
        }
    }

    int fd_;
    std::atomic<bool> done_ = false;
    std::string got_;
    std::thread thread_;
};

// An output that writes in place, and how to read back what it was given.
struct InPlaceOutput {
    std::string path;
    std::function<std::string()> given; // everything the output received so far
    std::string why;                    // not empty: this machine cannot make it
};

class SetChecksTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDecimalSeparator("."); }

    // A set of 8 pieces of 300 KB with its record.
    void makeSet() {
        WriteFile(source, bytes);
        ASSERT_EQ(SplitFile(source, "300").outcome, SplitOutcome::SplitDone);
        ASSERT_TRUE(fs::exists(PiecePath(source, 7)));
        ASSERT_FALSE(fs::exists(PiecePath(source, 8)));
    }

    TempFolder folder;
    const std::string source = folder / "image";
    const std::string first = PiecePath(source, 0);
    const std::string bytes = PatternBytes(8 * PieceBytes - 1000, 5);
};

// Each kind of output that keeps what it is given, ready for one join.
class FifoOutput {
public:
    explicit FifoOutput(const std::string& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        // Opened for reading first, so the join's open finds its reader.
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        drain_ = std::make_unique<Drain>(reader_);
    }
    ~FifoOutput() {
        drain_.reset();
        ::close(reader_);
    }
    std::string given() { return drain_->finish(); }

private:
    std::string path_;
    int reader_ = -1;
    std::unique_ptr<Drain> drain_;
};

class TerminalOutput {
public:
    TerminalOutput() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = ::ptsname(master_);
        // Raw, so the bytes pass as they are; held open so the terminal stays while it is joined.
        follower_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        ::tcgetattr(follower_, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(follower_, TCSANOW, &modes);
        drain_ = std::make_unique<Drain>(master_);
    }
    ~TerminalOutput() {
        drain_.reset();
        ::close(follower_);
        ::close(master_);
    }
    const std::string& path() const { return path_; }
    std::string given() { return drain_ ? drain_->finish() : std::string(); }

private:
    int master_ = -1, follower_ = -1;
    std::string path_;
    std::unique_ptr<Drain> drain_;
};

// The device's first `size` bytes, read past the page cache's view of the writer.
std::string deviceBytes(const std::string& device, std::size_t size) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(size, '\0');
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), size, 0);
    if (fd >= 0)
        ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

TEST_F(SetChecksTest, ADamagedSetIsNeverWrittenToAnOutputThatKeepsWhatItIsGiven) {
    makeSet();
    const std::string piece5 = PiecePath(source, 5);
    const std::string good5 = ReadFile(piece5);
    const std::string image = folder / "disk.img";
    WriteFile(image, std::string(4 << 20, '\0'));
    const testing_support::LoopDevice loop(image);
    for (const std::string kind : {"FIFO", "terminal", "block device"}) {
        SCOPED_TRACE(kind);
        if (kind == "block device" && !loop.ok()) {
            std::cout << "[  SKIPPED ] block device: " << loop.why() << "\n";
            continue;
        }
        for (const bool damaged : {true, false}) {
            SCOPED_TRACE(damaged ? "piece 5 of 8 with a flipped byte" : "the set whole");
            WriteFile(piece5, good5);
            if (damaged)
                flipByte(piece5, 123457);
            std::unique_ptr<FifoOutput> fifo;
            std::unique_ptr<TerminalOutput> terminal;
            std::string output;
            if (kind == "FIFO") {
                output = folder / "pipe";
                fifo = std::make_unique<FifoOutput>(output);
            } else if (kind == "terminal") {
                terminal = std::make_unique<TerminalOutput>();
                ASSERT_FALSE(terminal->path().empty());
                output = terminal->path();
            } else {
                output = loop.path();
            }
            const auto report = JoinFiles(first, output);
            const std::string given = fifo       ? fifo->given()
                                      : terminal ? terminal->given()
                                                 : deviceBytes(output, bytes.size());
            if (damaged) {
                EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
                EXPECT_EQ(report.piece, "image.3h5");
                // Not one byte of the damaged set reached the output.
                if (kind == "block device")
                    EXPECT_TRUE(given == std::string(bytes.size(), '\0'));
                else
                    EXPECT_EQ(given.size(), 0u);
            } else {
                EXPECT_EQ(report.outcome, JoinOutcome::JoinDone);
                EXPECT_TRUE(given == bytes) << given.size() << " bytes arrived";
            }
            fs::remove(folder / "pipe");
        }
        if (kind == "block device") // clean again for nothing after it
            writeAt(loop.path(), std::string(bytes.size(), '\0'), 0);
    }
}

TEST_F(SetChecksTest, AnOutputWrittenInPlaceFromASetThatChangedAfterItsCheckIsReported) {
    makeSet();
    const struct {
        const char* name;
        int piece; // rewritten once the copy has begun
    } cases[] = {
        {"the piece being copied, beyond what was copied of it", 0},
        {"a piece the copy has not reached", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string piece = PiecePath(source, c.piece);
        const std::string before = ReadFile(piece);
        const std::string output = folder / "pipe";
        std::vector<std::pair<std::int64_t, std::int64_t>> told;
        bool written = false;
        {
            FifoOutput fifo(output);
            engine::JoinOptions options;
            options.progress = [&](std::int64_t done, std::int64_t total) {
                told.emplace_back(done, total);
                // The check pass is the first half; in the copy, the piece is rewritten near its
                // end, which the copy has not reached.
                if (done > total / 2 && !written) {
                    writeAt(piece, "changed after the check", PieceBytes - 100);
                    written = true;
                }
            };
            const auto report = JoinFiles(first, output, options);
            ASSERT_TRUE(written);
            EXPECT_EQ(report.outcome, JoinOutcome::OutputFromChangedSet);
            EXPECT_EQ(report.piece, "pipe");
            EXPECT_GT(fifo.given().size(), 0u); // the copy had begun: the output holds bytes
        }
        // The progress runs once, through both passes.
        ASSERT_FALSE(told.empty());
        for (std::size_t i = 1; i < told.size(); ++i) {
            EXPECT_GE(told[i].first, told[i - 1].first);
            EXPECT_EQ(told[i].second, 2 * static_cast<std::int64_t>(bytes.size()));
        }
        WriteFile(piece, before);
        fs::remove(output);
    }
}

// Whether a write shows in a file's change time at once (fine-grained timestamps).
bool writesShowAtOnce(const std::string& path) {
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

TEST_F(SetChecksTest, APieceWrittenAfterItsHashWhileTheKernelCopyIsStillAtItIsNotJoined) {
    if (!writesShowAtOnce(folder / "probe"))
        GTEST_SKIP() << "this kernel's change times miss a write in the same clock tick";
    // One piece longer than a kernel copy's chunk, so the copy reports half way through it.
    const std::string big = PatternBytes((std::size_t{70} << 20) + 1000, 9);
    WriteFile(source, big);
    ASSERT_EQ(SplitFile(source, "71680").outcome, SplitOutcome::SplitDone); // 70 MiB pieces
    ASSERT_FALSE(fs::exists(PiecePath(source, 2)));
    const std::string output = folder / "out";
    bool written = false;
    engine::JoinOptions options;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (written || done >= (std::int64_t{70} << 20))
            return;
        // The hasher reads on its own and long finishes piece 0 before the copy: then its end is
        // written, which the copy has yet to reach.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        writeAt(first, std::string(4096, '!'), (70 << 20) - 4096);
        written = true;
    };
    const auto report = JoinFiles(first, output, options);
    ASSERT_TRUE(written);
    EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
    EXPECT_EQ(report.piece, "image.3h0");
    EXPECT_FALSE(fs::exists(output));
}

// A file system whose times keep whole seconds, through FUSE as a USB stick is mounted.
class ExfatChecksTest : public SetChecksTest {
protected:
    void SetUp() override {
        SetChecksTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting an exFAT image needs root";
        fs::create_directory(root);
        disk = std::make_unique<testing_support::Mount>(
            testing_support::Mount::Exfat(folder / "exfat.img", root, 64));
        if (!disk->ok())
            GTEST_SKIP() << disk->why();
    }
    void TearDown() override { disk.reset(); }

    const std::string root = folder / "exfat";
    const std::string onDisk = root + "/big";
    std::unique_ptr<testing_support::Mount> disk;
};

TEST_F(ExfatChecksTest, APieceWrittenWhileItIsJoinedIsNeverJoinedAsTheSet) {
    const std::string big = PatternBytes(3 << 20, 11);
    WriteFile(onDisk, big);
    ASSERT_EQ(SplitFile(onDisk, "1024").outcome, SplitOutcome::SplitDone);
    const std::string piece = PiecePath(onDisk, 0);
    const std::string good = ReadFile(piece);
    for (const bool kernelCopy : {true, false}) {
        SCOPED_TRACE(kernelCopy ? "kernel copy asked for" : "buffered copy");
        WriteFile(piece, good);
        const std::string output = root + "/out";
        bool written = false;
        engine::JoinOptions options;
        options.kernelCopy = kernelCopy;
        options.progress = [&](std::int64_t done, std::int64_t) {
            // 4 KiB at the end of the first piece, as dd conv=notrunc writes them.
            if (!written && done < (1 << 20)) {
                writeAt(piece, std::string(4096, '!'), (1 << 20) - 4096);
                written = true;
            }
        };
        const auto report = JoinFiles(PiecePath(onDisk, 0), output, options);
        ASSERT_TRUE(written);
        EXPECT_EQ(report.outcome, JoinOutcome::PieceMismatch);
        EXPECT_EQ(report.piece, "big.3h0");
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(ExfatChecksTest, ASourceWrittenInTheSecondOfItsSplitIsNeverSplitAsSuccess) {
    const std::string big = PatternBytes(3 << 20, 12);
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "with its record" : "without a record");
        for (const bool changed : {true, false}) {
            SCOPED_TRACE(changed ? "written during the split" : "left alone");
            WriteFile(onDisk, big);
            bool written = false;
            engine::SplitOptions options;
            options.writeRecord = record;
            options.progress = [&](std::int64_t done, std::int64_t) {
                // Its first and last 4 KiB, within the second it was written in.
                if (changed && !written && done >= (1 << 20)) {
                    writeAt(onDisk, std::string(4096, 'A'), 0);
                    writeAt(onDisk, std::string(4096, 'Z'), (3 << 20) - 4096);
                    written = true;
                }
            };
            const auto report = SplitFile(onDisk, "1024", options);
            EXPECT_EQ(written, changed);
            if (changed) {
                EXPECT_EQ(report.outcome, SplitOutcome::SourceChanged);
                EXPECT_FALSE(fs::exists(PiecePath(onDisk, 0)));
            } else {
                EXPECT_EQ(report.outcome, SplitOutcome::SplitDone);
                EXPECT_EQ(fs::exists(engine::RecordPathOf(onDisk)), record);
                EXPECT_EQ(JoinFiles(PiecePath(onDisk, 0), root + "/out").outcome,
                          JoinOutcome::JoinDone);
                EXPECT_TRUE(ReadFile(root + "/out") == big);
                fs::remove(root + "/out");
            }
            for (int i = 0; i < 3; ++i)
                fs::remove(PiecePath(onDisk, i));
            fs::remove(engine::RecordPathOf(onDisk));
        }
    }
}

// exFAT ignores case: "MOVIE.AVI.3H0" is movie.avi's entry point, record and all, and
// "MOVIE.AVI.3H1" one of its pieces, though the driver tells each spelling a file of its own.
TEST_F(ExfatChecksTest, ASetNamedInAnotherCaseIsTheSetWithItsRecord) {
    const std::string source = root + "/movie.avi";
    const std::string bytes = PatternBytes(5000, 17);
    WriteFile(source, bytes);
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // five pieces
    const std::string record = ReadFile(engine::RecordPathOf(source));
    const std::string second = ReadFile(PiecePath(source, 1));

    // Damaged, it is refused from its entry point in any case, and checked against its record.
    flipByte(PiecePath(source, 2), 10);
    for (const std::string& entry : {root + "/MOVIE.AVI.3H0", root + "/Movie.avi.3h0"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(engine::VerifySet(entry).outcome, JoinOutcome::PieceMismatch);
        EXPECT_EQ(JoinFiles(entry, root + "/out").outcome, JoinOutcome::PieceMismatch);
        EXPECT_FALSE(fs::exists(root + "/out"));
    }
    flipByte(PiecePath(source, 2), 10);
    const auto verified = engine::VerifySet(root + "/MOVIE.AVI.3H0");
    EXPECT_EQ(verified.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(verified.checkedAgainstRecord);

    // A piece in another case is no output.
    EXPECT_EQ(JoinFiles(PiecePath(source, 0), root + "/MOVIE.AVI.3H1").outcome,
              JoinOutcome::OutputIsPiece);
    EXPECT_TRUE(ReadFile(PiecePath(source, 1)) == second);

    // The source named in another case is split over its set, which it replaces.
    ASSERT_EQ(SplitFile(root + "/MOVIE.AVI", "2").outcome, SplitOutcome::SplitDone);
    EXPECT_FALSE(fs::exists(PiecePath(source, 3)));
    EXPECT_TRUE(engine::VerifySet(PiecePath(source, 0)).checkedAgainstRecord);
    EXPECT_EQ(JoinFiles(PiecePath(source, 0), root + "/out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(root + "/out") == bytes);
    fs::remove(root + "/out");

    // Renamed to another case, the file's names reach its earlier set's files, which a split of
    // the new name does not take: refused, the earlier set whole with its record.
    const std::string renamed = root + "/Movie.avi";
    ASSERT_EQ(::rename(source.c_str(), renamed.c_str()), 0);
    const std::string twoPieceRecord = ReadFile(engine::RecordPathOf(source));
    EXPECT_EQ(SplitFile(renamed, "1").outcome, SplitOutcome::SplitWriteError);
    EXPECT_TRUE(ReadFile(root + "/movie.avi.3h.xxh128") == twoPieceRecord);
    const auto earlier = engine::VerifySet(root + "/movie.avi.3h0");
    EXPECT_EQ(earlier.outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(earlier.checkedAgainstRecord);
    EXPECT_NE(record, twoPieceRecord);
}

TEST_F(SetChecksTest, ABlockDeviceSourceIsOpenedExclusively) {
    const std::string image = folder / "disk.img";
    const std::string imageBytes = PatternBytes(1 << 20, 13);
    WriteFile(image, imageBytes);
    const testing_support::LoopDevice loop(image);
    if (!loop.ok())
        GTEST_SKIP() << loop.why();
    const std::string disk = folder / "disk"; // reached through a link, pieces beside it
    fs::create_symlink(loop.path(), disk);
    {
        // A mount holds its device so; so does mkfs, or any exclusive opener.
        const int holder = ::open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        EXPECT_EQ(SplitFile(disk, "300").outcome, SplitOutcome::SplitOpenError);
        EXPECT_FALSE(fs::exists(PiecePath(disk, 0)));
        ::close(holder);
    }
    ASSERT_EQ(SplitFile(disk, "300").outcome, SplitOutcome::SplitDone);
    // While the split holds it, a second exclusive opener is refused.
    const auto held = [&] {
        engine::SplitOptions options;
        bool refused = false;
        options.progress = [&](std::int64_t, std::int64_t) {
            const int other = ::open(loop.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
            refused = other < 0 && errno == EBUSY;
            if (other >= 0)
                ::close(other);
        };
        EXPECT_EQ(SplitFile(disk, "300", options).outcome, SplitOutcome::SplitDone);
        return refused;
    }();
    EXPECT_TRUE(held);
    ASSERT_EQ(JoinFiles(PiecePath(disk, 0), folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == imageBytes);
}

// A disk image split through its loop device while its backing file is written: the device
// tells no change, so the split reads it again and compares, and says it changed rather than
// leaving a torn image under "Success!".
TEST_F(SetChecksTest, ABlockDeviceWrittenThroughItsBackingFileDuringTheSplitIsSaidToHaveChanged) {
    const std::string image = folder / "disk.img";
    WriteFile(image, PatternBytes(1 << 20, 14));
    const testing_support::LoopDevice loop(image);
    if (!loop.ok())
        GTEST_SKIP() << loop.why();
    const std::string disk = folder / "disk";
    fs::create_symlink(loop.path(), disk);
    engine::SplitOptions options;
    bool written = false;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (written || done == 0)
            return;
        written = true; // into the part already cut
        const int backing = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(backing, 0);
        ASSERT_EQ(::pwrite(backing, "changed", 7, 100), 7);
        ::fdatasync(backing);
        ::close(backing);
    };
    const auto report = SplitFile(disk, "300", options);
    EXPECT_TRUE(written);
    EXPECT_EQ(report.outcome, SplitOutcome::SourceChanged);
    EXPECT_FALSE(fs::exists(PiecePath(disk, 0)));
    EXPECT_FALSE(fs::exists(PiecePath(disk, 1)));
    // Left alone, the same device splits and joins back as it now is.
    ASSERT_EQ(SplitFile(disk, "300").outcome, SplitOutcome::SplitDone);
    ASSERT_EQ(JoinFiles(PiecePath(disk, 0), folder / "out").outcome, JoinOutcome::JoinDone);
    EXPECT_TRUE(ReadFile(folder / "out") == ReadFile(image));
}

TEST_F(SetChecksTest, ARecordIsReadNoFurtherThanItsSetNeeds) {
    WriteFile(source, PatternBytes(3000));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 3 pieces
    const std::string record = engine::RecordPathOf(source);
    const std::string original = ReadFile(record);
    const auto line = [](int piece) {
        return engine::RecordLine(engine::HashOf(&piece, sizeof piece),
                                  "image.3h" + std::to_string(piece));
    };
    const std::string whole = engine::RecordLine(engine::HashOf("x", 1), "image");
    std::string fourPieces, sixPieces;
    for (int i = 0; i < 4; ++i)
        fourPieces += line(i);
    for (int i = 0; i < 6; ++i)
        sixPieces += line(i);
    const struct {
        const char* name;
        std::string text;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t count;
    } cases[] = {
        // A lost last piece is still named with the record's own count.
        {"one piece more", fourPieces + whole, JoinOutcome::RecordPieceMissing, "image.3h3", 4},
        // Well-formed lines beyond the set: what follows them is never read (here a line of the
        // wrong form, which a record read to its end would be refused for).
        {"more lines, then one of the wrong form", sixPieces + whole + "no hash here\n",
         JoinOutcome::RecordListsMore, "image.3h3", 4},
        {"more lines", sixPieces + whole, JoinOutcome::RecordListsMore, "image.3h3", 4},
        {"the record as written", original, JoinOutcome::JoinDone, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(record, c.text);
        for (const bool verify : {false, true}) {
            const auto report =
                verify ? engine::VerifySet(first) : JoinFiles(first, folder / "out");
            EXPECT_EQ(report.outcome, c.outcome);
            EXPECT_EQ(report.piece, c.piece);
            EXPECT_EQ(report.recordCount, c.count);
        }
        EXPECT_EQ(fs::exists(folder / "out"), c.outcome == JoinOutcome::JoinDone);
    }
}

TEST_F(SetChecksTest, APieceMissingBeforeLaterOnesIsNamedWithTheRecordsOwnCount) {
    WriteFile(source, PatternBytes(30 * 1024));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 30 pieces
    const struct {
        const char* name;
        std::vector<int> removed;
        JoinOutcome outcome;
        const char* piece;
        std::int64_t count;
    } cases[] = {
        // The record is read as far as the pieces beyond the gap go: all of it here.
        {"piece 4 of 30", {4}, JoinOutcome::RecordPieceMissing, "image.3h4", 30},
        {"pieces 4 to 28 of 30",
         {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
         JoinOutcome::RecordPieceMissing,
         "image.3h4",
         30},
        // Nothing beyond a lost tail: the record is read one line past the chain, no further.
        {"pieces 25 to 29 of 30",
         {25, 26, 27, 28, 29},
         JoinOutcome::RecordListsMore,
         "image.3h25",
         26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder aside;
        for (const int piece : c.removed)
            fs::rename(PiecePath(source, piece), aside / std::to_string(piece));
        for (const bool verify : {false, true}) {
            const auto report =
                verify ? engine::VerifySet(PiecePath(source, 2)) : JoinFiles(first, folder / "out");
            EXPECT_EQ(report.outcome, c.outcome);
            EXPECT_EQ(report.piece, c.piece);
            EXPECT_EQ(report.recordCount, c.count);
        }
        EXPECT_FALSE(fs::exists(folder / "out"));
        for (const int piece : c.removed)
            fs::rename(aside / std::to_string(piece), PiecePath(source, piece));
    }
}

TEST_F(SetChecksTest, AHugeRecordBesideASmallSetIsRefusedQuickly) {
    WriteFile(source, PatternBytes(3000));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone); // 3 pieces
    {
        // A million well-formed lines (some 50 MB).
        std::string text;
        for (int i = 0; i < 1'000'000; ++i)
            text +=
                engine::RecordLine(engine::HashOf(&i, sizeof i), "image.3h" + std::to_string(i));
        text += engine::RecordLine(engine::HashOf("x", 1), "image");
        WriteFile(engine::RecordPathOf(source), text);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto report = engine::VerifySet(first);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(report.outcome, JoinOutcome::RecordListsMore);
    EXPECT_EQ(report.piece, "image.3h3");
    // Reading the whole record took seconds under the sanitizers; its first lines take nothing.
    EXPECT_LT(spent, std::chrono::milliseconds(200));
}

TEST_F(SetChecksTest, ARecordAnotherActionHoldsIsASetInUseAsAPieceInUseIs) {
    WriteFile(source, PatternBytes(3000));
    ASSERT_EQ(SplitFile(source, "1").outcome, SplitOutcome::SplitDone);
    for (const std::string held : {"image.3h1", "image.3h.xxh128"}) {
        SCOPED_TRACE(held);
        const int holder = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        EXPECT_EQ(JoinFiles(first, folder / "out").outcome, JoinOutcome::JoinOpenError);
        EXPECT_EQ(engine::VerifySet(first).outcome, JoinOutcome::JoinOpenError);
        EXPECT_FALSE(fs::exists(folder / "out"));
        ::close(holder);
        EXPECT_EQ(engine::VerifySet(first).outcome, JoinOutcome::JoinDone);
    }
}

TEST_F(SetChecksTest, ANameTooLongForItsPiecesIsSaidToBeSoBeforeAnythingIsWritten) {
    const struct {
        std::size_t nameBytes;
        std::size_t sourceBytes; // in pieces of 1 byte
        SplitOutcome outcome;
    } cases[] = {
        {250, 101, SplitOutcome::PieceNameTooLong}, // "<250>.3h99" fits, "<250>.3h100" does not
        {250, 100, SplitOutcome::SplitDone},        // "<250>.3h99": 255 bytes
        {252, 1, SplitOutcome::PieceNameTooLong},   // "<252>.3h0": 256 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nameBytes) + "-byte name, " + std::to_string(c.sourceBytes) +
                     " pieces");
        TempFolder here;
        const std::string named = here / std::string(c.nameBytes, 'n');
        WriteFile(named, PatternBytes(c.sourceBytes));
        const auto report = SplitFile(named, "0.0009765625"); // one byte
        EXPECT_EQ(report.outcome, c.outcome);
        if (c.outcome == SplitOutcome::PieceNameTooLong) {
            EXPECT_EQ(report.piece, named);
            EXPECT_EQ(here.names().size(), 1u); // the source alone
        } else {
            EXPECT_TRUE(fs::exists(PiecePath(named, 99)));
        }
    }
}

TEST_F(SetChecksTest, AnOlderPieceThatCannotGoIsReportedOnlyWhereAJoinWouldAppendIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount over a piece needs root";
    WriteFile(source, PatternBytes(4));
    const struct {
        int stale;
        SplitOutcome outcome;
    } cases[] = {
        {4, SplitOutcome::StalePieceKept}, // right after the new set: a join would append it
        {9, SplitOutcome::SplitDone},      // beyond a gap: no join reaches it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("older piece " + std::to_string(c.stale));
        const std::string stale = PiecePath(source, c.stale);
        WriteFile(stale, "an older piece");
        WriteFile(folder / "held", "what the mount shows");
        // A mount over the name: it cannot be renamed away or removed.
        const auto mount = testing_support::Mount::Bind(folder / "held", stale);
        if (!mount.ok())
            GTEST_SKIP() << mount.why();
        const auto report = SplitFile(source, "0.0009765625"); // 4 pieces of one byte
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.piece, c.outcome == SplitOutcome::StalePieceKept
                                    ? "image.3h" + std::to_string(c.stale)
                                    : std::string());
        EXPECT_TRUE(fs::exists(PiecePath(source, 3)));
        EXPECT_TRUE(fs::exists(stale));
    }
}

} // namespace
