// Where a join's output goes: the temporaries' marks, the sweep of leftovers, and the copy over
// an old file that no new file can replace.

#include "platform/file_functions.h"
#include "platform/output_file.h"
#include "temp_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::CommitStatus;
using platform::OutputFile;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

std::string leftoverName(const std::string& output, const char* digits = "0123abcd") {
    return platform::TemporaryMarkFor(output) + digits;
}

bool writeAll(platform::FileHandle fd, const std::string& bytes) {
    return platform::FileWrite(fd, bytes.data(), static_cast<std::int64_t>(bytes.size())) ==
           static_cast<std::int64_t>(bytes.size());
}

TEST(TemporaryMarkTest, OneOutputOneMarkOfOneLengthHoweverSpelt) {
    TempFolder folder;
    fs::create_directory(folder / "sub");
    fs::create_directory_symlink(folder / "sub", folder / "via link");
    const std::string mark = platform::TemporaryMarkFor(folder / "sub/out");
    EXPECT_EQ(platform::TemporaryMarkFor(folder / "sub/./out"), mark);
    EXPECT_EQ(platform::TemporaryMarkFor(folder / "via link/out"), mark);
    EXPECT_EQ(platform::TemporaryMarkFor(folder / "sub/../sub/out"), mark);
    EXPECT_NE(platform::TemporaryMarkFor(folder / "sub/out2"), mark);
    EXPECT_NE(platform::TemporaryMarkFor(folder / "out"), mark);
    EXPECT_EQ(platform::TemporaryMarkFor(folder / std::string(255, 'n')).size(), mark.size());
    EXPECT_EQ(mark.rfind(".kerbolo-", 0), 0u);
    EXPECT_LT(mark.size() + 8, 64u);
}

TEST(LeftoverTest, OnlyUnheldTemporariesOfTheSameOutputAreRemoved) {
    TempFolder folder, elsewhere;
    const std::string out = folder / "out";
    WriteFile(elsewhere / "target", "not ours");
    const struct {
        const char* name;
        std::string entry;
        std::function<void(const std::string& path)> make;
        bool removed;
    } cases[] = {
        {"a leftover of this output", leftoverName(out), [](auto& p) { WriteFile(p, "left"); },
         true},
        {"another output's", leftoverName(folder / "other"), [](auto& p) { WriteFile(p, "x"); },
         false},
        {"a name of another length", leftoverName(out, "0123abc"),
         [](auto& p) { WriteFile(p, "x"); }, false},
        {"digits that are no hex", leftoverName(out, "0123abcz"),
         [](auto& p) { WriteFile(p, "x"); }, false},
        {"a symbolic link", leftoverName(out, "11111111"),
         [&](auto& p) { fs::create_symlink(elsewhere / "target", p); }, false},
        {"a FIFO", leftoverName(out, "22222222"), [](auto& p) { ::mkfifo(p.c_str(), 0600); },
         false},
        {"a folder", leftoverName(out, "33333333"), [](auto& p) { fs::create_directory(p); },
         false},
    };
    for (const auto& c : cases)
        c.make(folder / c.entry);
    // A live join's temporary: locked by the process that writes it.
    const std::string live = folder / leftoverName(out, "44444444");
    WriteFile(live, "being written");
    const int holder = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    platform::RemoveLeftoverTemporaries(folder.path().string() + "/",
                                        platform::TemporaryMarkFor(out));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.entry)), !c.removed);
    }
    EXPECT_EQ(ReadFile(live), "being written");
    EXPECT_EQ(ReadFile(elsewhere / "target"), "not ours");
    ::close(holder);
}

// An old output that no new file may replace: its folder refuses new files (as one the user may
// not write does), so the bytes wait in $TMPDIR and are copied over the old file when complete.
class CopyBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("TMPDIR");
        savedTmpdir_ = saved ? saved : "";
        hadTmpdir_ = saved != nullptr;
        ::setenv("TMPDIR", tmpdir.path().c_str(), 1);
        WriteFile(out, old);
        ::chmod(out.c_str(), 0640);
        platform::SetOpenRefusalForTests(
            [this](const std::string& path) { return path == folder.path().string() + "/."; });
    }
    void TearDown() override {
        platform::SetOpenRefusalForTests({});
        if (hadTmpdir_)
            ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    TempFolder folder, tmpdir;
    const std::string out = folder / "out";
    const std::string old = PatternBytes(1000, 5);

private:
    std::string savedTmpdir_;
    bool hadTmpdir_ = false;
};

TEST_F(CopyBackTest, TheStopRequestDecidesWhatTheOldFileBecomes) {
    // More than one chunk of the kernel copy (64 MiB), so a stop can fall between two chunks.
    // Mebibytes that differ from each other, made quickly: a misplaced one is still noticed.
    std::string joined, mebibyte = PatternBytes(1 << 20, 7);
    for (int i = 0; i < 64; ++i, mebibyte[0] = static_cast<char>(i))
        joined += mebibyte;
    joined += PatternBytes(4096, 8);
    const struct {
        const char* name;
        int stopAtCall; // 0: never
        CommitStatus status;
    } cases[] = {
        {"no stop", 0, CommitStatus::Placed},
        {"a stop before the copy", 1, CommitStatus::Stopped},
        {"a stop after the first chunk", 3, CommitStatus::PartlyOverwritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, old);
        int calls = 0;
        OutputFile output;
        ASSERT_TRUE(output.open(out, [&] { return ++calls == c.stopAtCall; }));
        ASSERT_TRUE(writeAll(output.handle(), joined));
        EXPECT_EQ(calls, 0); // nothing asked before the copy
        const auto result = output.commit();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
        struct stat st {};
        ::stat(out.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u); // the old file itself, never a new one
        switch (c.status) {
        case CommitStatus::Placed:
            EXPECT_TRUE(ReadFile(out) == joined);
            EXPECT_TRUE(tmpdir.names().empty());
            EXPECT_EQ(result.keptAs, "");
            break;
        case CommitStatus::Stopped:
            EXPECT_TRUE(ReadFile(out) == old);
            EXPECT_TRUE(tmpdir.names().empty());
            break;
        default: {
            const std::string now = ReadFile(out);
            EXPECT_GE(now.size(), std::size_t{64} << 20);
            EXPECT_TRUE(now != joined && now.compare(0, 64 << 20, joined, 0, 64 << 20) == 0);
            // The complete bytes are kept under a name the message can give.
            ASSERT_EQ(tmpdir.names().size(), 1u);
            EXPECT_EQ(result.keptAs, tmpdir / tmpdir.names().front());
            EXPECT_TRUE(ReadFile(result.keptAs) == joined);
            // The next join onto this output takes the kept file for its predecessor's.
            OutputFile next;
            platform::SetOpenRefusalForTests({});
            ASSERT_TRUE(next.open(out));
            EXPECT_TRUE(tmpdir.names().size() == 1u); // only the output's folder is swept here
            next.discard();
            platform::RemoveLeftoverTemporaries(tmpdir.path().string() + "/",
                                                platform::TemporaryMarkFor(out));
            EXPECT_TRUE(tmpdir.names().empty());
        }
        }
    }
}

TEST_F(CopyBackTest, ALongNameAndADiscardLeaveNothingBehind) {
    const std::string longOut = folder / std::string(255, 'n');
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "discarded");
        WriteFile(longOut, old);
        OutputFile output;
        ASSERT_TRUE(output.open(longOut));
        ASSERT_TRUE(writeAll(output.handle(), "new"));
        if (commit)
            EXPECT_EQ(output.commit().status, CommitStatus::Placed);
        else
            output.discard();
        EXPECT_TRUE(ReadFile(longOut) == (commit ? "new" : old));
        EXPECT_TRUE(tmpdir.names().empty());
    }
}

} // namespace
