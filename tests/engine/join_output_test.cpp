// The join's output under real faults of the machine: no free inodes, a full file system, bind
// mounts. The old output stays as it was unless the join finishes, and a copy over it that does
// not finish keeps the joined file and says where.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "mounts.h"
#include "platform/output_file.h"
#include "temp_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::JoinFiles;
using engine::JoinOutcome;
using testing_support::Mount;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

constexpr std::size_t PieceBytes = 1 << 20;

class JoinOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const std::string bytes = PatternBytes(PieceBytes, static_cast<unsigned>(i + 1));
            WriteFile(engine::PiecePath(pieces / "x", i), bytes);
            joined += bytes;
        }
        fs::create_directory(folder / "fs");
        fs::create_directory(folder / "bound");
    }
    // A tmpfs at `where`, or the test is skipped where the machine allows no mount.
    Mount& tmpfs(const std::string& where, const std::string& options) {
        mounts.push_back(std::make_unique<Mount>(Mount::Tmpfs(where, options)));
        return *mounts.back();
    }
    Mount& bind(const std::string& from, const std::string& where) {
        mounts.push_back(std::make_unique<Mount>(Mount::Bind(from, where)));
        return *mounts.back();
    }
    static std::vector<std::string> namesIn(const std::string& where) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void TearDown() override {
        while (!mounts.empty())
            mounts.pop_back(); // the last mounted goes first
    }

    TempFolder pieces, folder;
    std::string joined;
    const std::string old = "the previous output";
    std::vector<std::unique_ptr<Mount>> mounts;
};

TEST_F(JoinOutputTest, ResourceFaultsFailTheJoinAndLeaveTheOldOutput) {
    const std::string fsFolder = folder / "fs";
    const struct {
        const char* name;
        std::function<bool()> setUp; // false: the machine refused a mount
        std::string output;          // where the join writes
        std::string watched;         // the folder that must not change
    } cases[] = {
        {"no free inode for a new file",
         [&] {
             if (!tmpfs(fsFolder, "size=8m,nr_inodes=4").ok())
                 return false;
             WriteFile(fsFolder + "/out", old);
             // Every inode taken, as on a disk full of small files.
             for (int i = 0; i < 8; ++i)
                 try {
                     WriteFile(fsFolder + "/filler" + std::to_string(i), "");
                 } catch (const std::exception&) {
                     break;
                 }
             return true;
         },
         fsFolder + "/out", fsFolder},
        {"a full file system",
         [&] {
             if (!tmpfs(fsFolder, "size=1m").ok())
                 return false;
             WriteFile(fsFolder + "/out", old);
             return true;
         },
         fsFolder + "/out", fsFolder},
        {"a bind-mounted output in a full folder",
         [&] {
             if (!tmpfs(fsFolder, "size=1m").ok())
                 return false;
             WriteFile(folder / "bound/source", old);
             WriteFile(fsFolder + "/out", "");
             return bind(folder / "bound/source", fsFolder + "/out").ok();
         },
         fsFolder + "/out", fsFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setUp())
            GTEST_SKIP() << "mounting is not permitted here: " << mounts.back()->why();
        const auto before = namesIn(c.watched);
        EXPECT_EQ(JoinFiles(pieces / "x.3h0", c.output).outcome, JoinOutcome::JoinWriteError);
        EXPECT_EQ(ReadFile(c.output), old);
        EXPECT_EQ(namesIn(c.watched), before);
        TearDown();
    }
}

TEST_F(JoinOutputTest, ABindMountedOutputIsCopiedOverWhenComplete) {
    const struct {
        const char* name;
        bool otherFileSystem; // the bound file on a tmpfs, or beside the folder
    } cases[] = {{"a file of the same file system", false}, {"a file of another", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = folder / "bound/source";
        if (c.otherFileSystem) {
            if (!tmpfs(folder / "fs", "size=16m").ok())
                GTEST_SKIP() << mounts.back()->why();
            source = folder / "fs/source";
        }
        WriteFile(source, old);
        const std::string out = folder / "out";
        WriteFile(out, "");
        if (!bind(source, out).ok())
            GTEST_SKIP() << "bind mounts are not permitted here: " << mounts.back()->why();
        const auto before = namesIn(folder.path().string());

        EXPECT_EQ(JoinFiles(pieces / "x.3h0", out).outcome, JoinOutcome::JoinDone);
        EXPECT_TRUE(ReadFile(out) == joined);
        EXPECT_TRUE(ReadFile(source) == joined);
        EXPECT_EQ(namesIn(folder.path().string()), before); // no temporary stays beside it
        TearDown();
    }
}

TEST_F(JoinOutputTest, ACopyOverTheOldFileThatRunsOutOfRoomKeepsTheJoinedFile) {
    // The bound file lives on a file system too small for the joined bytes; the folder is not.
    if (!tmpfs(folder / "fs", "size=1m").ok())
        GTEST_SKIP() << "mounting is not permitted here: " << mounts.back()->why();
    WriteFile(folder / "fs/source", old);
    const std::string out = folder / "out";
    WriteFile(out, "");
    if (!bind(folder / "fs/source", out).ok())
        GTEST_SKIP() << "bind mounts are not permitted here: " << mounts.back()->why();

    std::vector<std::string> kept;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto report = JoinFiles(pieces / "x.3h0", out);
        ASSERT_EQ(report.outcome, JoinOutcome::OutputPartlyOverwritten);
        EXPECT_EQ(report.piece, "out");
        EXPECT_EQ(fs::path(report.keptAs).parent_path(), fs::canonical(folder.path()));
        EXPECT_TRUE(ReadFile(report.keptAs) == joined);
        const std::string now = ReadFile(out);
        EXPECT_TRUE(now != old && now != joined);
        // The next join onto this output removed the file its predecessor kept: one at a time.
        kept.clear();
        for (const auto& name : namesIn(folder.path().string()))
            if (name.rfind(".kerbolo-", 0) == 0)
                kept.push_back(name);
        EXPECT_EQ(kept, std::vector<std::string>{fs::path(report.keptAs).filename().string()});
    }
}

} // namespace
