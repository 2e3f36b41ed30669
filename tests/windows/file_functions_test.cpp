// The file functions on the system's own handles, driven as the actions drive them.

#include "platform/file_functions.h"
#include "platform/output_file.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#undef DeleteFile

namespace {

using platform::FileFailure;
using platform::InvalidHandle;
using win_testing::TempFolder;

// FileOpen holds the file so that neither another program nor a second FileOpen can open it. Once
// FileClose runs, an outside reader succeeds again, which shows the refusal came from the handle
// and not from the file itself.
TEST(WinFileFunctions, AFileHeldWithoutSharingRefusesEveryOtherOpener) {
    TempFolder folder;
    const std::string path = folder / "held";
    win_testing::WriteBytes(path, "bytes");
    const platform::FileHandle held = platform::FileOpen(path);
    ASSERT_NE(held, InvalidHandle);
    EXPECT_FALSE(win_testing::OpenableForReading(path)) << "another program";
    EXPECT_EQ(platform::FileOpen(path), InvalidHandle) << "a second action";
    // Looking at it is no opening: an action checks the files it holds.
    const auto facts = platform::FactsOf(path);
    // FactsOf by path must still work while the file is held without sharing. A size of 5 is the
    // length of "bytes", and the identity read through the path must match the one read through
    // the held handle.
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size, 5);
    EXPECT_EQ(facts->identity, platform::FactsOf(held)->identity);
    EXPECT_TRUE(platform::FileClose(held));
    EXPECT_TRUE(win_testing::OpenableForReading(path));

    // And what another program holds, an action cannot open.
    const win_testing::HeldFile other(path);
    // The hold is asserted first, so that a failure to hold the file is not mistaken for FileOpen
    // refusing it.
    ASSERT_TRUE(other.held());
    EXPECT_EQ(platform::FileOpen(path), InvalidHandle);
}

TEST(WinFileFunctions, IdentityTellsFilesApartAndSpellingsTogether) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", "same bytes");
    win_testing::WriteBytes(folder / "b", "same bytes");
    const auto a = platform::FactsOf(folder / "a");
    const auto b = platform::FactsOf(folder / "b");
    // "\\.\\A" spells file "a" with a dot segment and an upper-case letter. An equal identity
    // means identity comes from the file, not from how its name is written.
    const auto again = platform::FactsOf(folder.path() + "\\.\\A");
    ASSERT_TRUE(a && b && again);
    EXPECT_NE(a->identity, b->identity);
    EXPECT_EQ(a->identity, again->identity);
    // The inode part of identity must be filled in, not left at zero.
    EXPECT_NE(a->identity.inode, 0u);
    EXPECT_EQ(platform::FactsOf(folder.path())->kind, platform::FileKind::Folder);
    // A missing path gives an empty optional rather than facts with default values.
    EXPECT_FALSE(platform::FactsOf(folder / "none").has_value());
}

TEST(WinFileFunctions, ReadsAndWritesAtOffsetsBeyondFourGiB) {
    TempFolder folder;
    const std::string path = folder / "wide";
    const platform::FileHandle file = platform::FileCreate(path);
    ASSERT_NE(file, InvalidHandle);
    // beyond is 4 GiB + 3 = 4294967299, which does not fit in 32 bits, so an offset cut to 32 bits
    // would land at 3 instead.
    const std::int64_t beyond = (std::int64_t{4} << 30) + 3;
    ASSERT_EQ(platform::FileSeek(file, beyond, platform::SeekOrigin::Beginning), beyond);
    ASSERT_EQ(platform::FileWrite(file, "end", 3), 3);
    char got[3] = {};
    EXPECT_EQ(platform::FileReadAt(file, got, 3, beyond), 3);
    EXPECT_EQ(std::string(got, 3), "end");
    // A read starting exactly at the end, beyond + 3, returns 0 bytes rather than a failure.
    EXPECT_EQ(platform::FileReadAt(file, got, 3, beyond + 3), 0) << "the end of the file";
    // Seeking 0 from End reports the size, 4294967302, and FactsOf by handle agrees, so the
    // unwritten stretch before the write counts toward the size.
    EXPECT_EQ(platform::FileSeek(file, 0, platform::SeekOrigin::End), beyond + 3);
    EXPECT_EQ(platform::FactsOf(file)->size, beyond + 3);
    EXPECT_TRUE(platform::FileClose(file));
}

TEST(WinFileFunctions, NamesAreRemovedRenamedAndRefusedWithTheirReasons) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "a", "a");
    win_testing::WriteBytes(folder / "b", "b");
    // RenameNoReplace onto an existing "b" fails with Taken and leaves both files in place.
    EXPECT_EQ(platform::RenameNoReplace(folder / "a", folder / "b").failure, FileFailure::Taken);
    EXPECT_EQ(platform::ExchangeFiles(folder / "a", folder / "b").failure,
              FileFailure::NotSupported);
    // With the second name absent, ExchangeFiles reports Missing, not the NotSupported it gives
    // for two existing files.
    EXPECT_EQ(platform::ExchangeFiles(folder / "a", folder / "none").failure, FileFailure::Missing);
    // A plain RenameFile replaces "b", so "b" then holds a's byte. The Missing results on the next
    // two lines confirm that "a" is gone.
    EXPECT_TRUE(platform::RenameFile(folder / "a", folder / "b"));
    EXPECT_EQ(win_testing::ReadBytes(folder / "b"), "a");
    EXPECT_EQ(platform::DeleteFile(folder / "a").failure, FileFailure::Missing);
    EXPECT_EQ(platform::RenameFile(folder / "a", folder / "c").failure, FileFailure::Missing);
    // A read-only file goes as it would elsewhere; a folder is never taken for a file.
    ASSERT_TRUE(::SetFileAttributesA((folder / "b").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(platform::DeleteFile(folder / "b"));
    EXPECT_FALSE(win_testing::Exists(folder / "b"));
    ASSERT_TRUE(::CreateDirectoryA((folder / "sub").c_str(), nullptr));
    // DeleteFile refuses a folder, and both FileExists and EntryExists answer false for one.
    EXPECT_FALSE(platform::DeleteFile(folder / "sub"));
    EXPECT_FALSE(platform::FileExists(folder / "sub"));
    EXPECT_FALSE(platform::EntryExists(folder / "sub"));
}

TEST(WinFileFunctions, ANewFileReplacesWhatHoldsTheNameButNeverAFolder) {
    TempFolder folder;
    win_testing::WriteBytes(folder / "old", "old bytes");
    ASSERT_TRUE(::SetFileAttributesA((folder / "old").c_str(), FILE_ATTRIBUTE_READONLY));
    // CreateNewFile replaces an existing read-only file, and the name stays unopenable by others
    // until FileClose.
    const platform::FileHandle made = platform::CreateNewFile(folder / "old", {});
    ASSERT_NE(made, InvalidHandle);
    EXPECT_EQ(platform::FileWrite(made, "new", 3), 3);
    EXPECT_FALSE(win_testing::OpenableForReading(folder / "old")) << "held while written";
    EXPECT_TRUE(platform::FileClose(made));
    // The name holds only "new" after closing, so all nine old bytes were dropped, not partly
    // overwritten.
    EXPECT_EQ(win_testing::ReadBytes(folder / "old"), "new");

    // Unlike CreateNewFile, CreateFreshFile fails when the name exists and leaves its content
    // untouched.
    EXPECT_EQ(platform::CreateFreshFile(folder / "old", {}), InvalidHandle) << "name taken";
    EXPECT_EQ(win_testing::ReadBytes(folder / "old"), "new");
    ASSERT_TRUE(::CreateDirectoryA((folder / "dir").c_str(), nullptr));
    // CreateNewFile refuses a folder's name, and the folder stays.
    EXPECT_EQ(platform::CreateNewFile(folder / "dir", {}), InvalidHandle);
    EXPECT_TRUE(platform::FactsOf(folder / "dir").has_value());
}

TEST(WinFileFunctions, AFolderLockIsRefusedToASecondLockButNotToItsWork) {
    TempFolder folder;
    const std::string locked = folder / "stage";
    // The handle from CreateLockedFolder keeps the folder held, so LockFolder on the same path is
    // refused.
    const platform::FileHandle lock = platform::CreateLockedFolder(locked);
    ASSERT_NE(lock, InvalidHandle);
    EXPECT_EQ(platform::LockFolder(locked), InvalidHandle);
    // Pieces are made in it, renamed into and out of it while it is held.
    const platform::FileHandle piece = platform::CreateNewFile(locked + "\\0", {});
    ASSERT_NE(piece, InvalidHandle);
    EXPECT_TRUE(platform::FileClose(piece));
    win_testing::WriteBytes(folder / "earlier", "earlier");
    EXPECT_TRUE(platform::RenameFile(folder / "earlier", locked + "\\earlier-0"));
    // Moving piece "0" out to the parent leaves "earlier-0" as the only entry. With a filter that
    // accepts every name, that lone entry is exactly what ListHeldFolder returns.
    EXPECT_TRUE(platform::RenameNoReplace(locked + "\\0", folder / "piece"));
    const auto names = platform::ListHeldFolder(lock, [](const std::string&) { return true; });
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{"earlier-0"});
    // Emptied and removed by its holder.
    platform::RemoveEntriesIn(lock);
    EXPECT_TRUE(platform::RemoveFolder(locked));
    EXPECT_TRUE(platform::FileClose(lock));
    EXPECT_FALSE(win_testing::Exists(locked));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"piece"});
}

// What a staging folder holds goes through its handle: a read-only earlier piece too, the named
// entry last (in whatever letter case it is named), a subfolder never.
TEST(WinFileFunctions, AHeldFolderIsEmptiedThroughItsHandle) {
    TempFolder folder;
    const std::string locked = folder / "stage";
    const platform::FileHandle lock = platform::CreateLockedFolder(locked);
    ASSERT_NE(lock, InvalidHandle);
    for (const char* name : {"earlier-0", "1", "journal"})
        win_testing::WriteBytes(locked + "\\" + name, name);
    ASSERT_TRUE(::SetFileAttributesA((locked + "\\earlier-0").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::CreateDirectoryA((locked + "\\sub").c_str(), nullptr));
    std::vector<bool> journalThere;
    // The lambda holds journalThere by reference, so the observer is cleared before that vector
    // can go out of scope.
    platform::SetNameChangeObserverForTests(
        [&] { journalThere.push_back(win_testing::Exists(locked + "\\journal")); });
    platform::RemoveEntriesIn(lock, "JOURNAL");
    platform::SetNameChangeObserverForTests(nullptr);
    // Three calls for the three files: journal was present at the first two and gone by the third,
    // so "JOURNAL" matched "journal".
    EXPECT_EQ(journalThere, (std::vector<bool>{true, true, false}));
    for (const char* name : {"earlier-0", "1", "journal"})
        EXPECT_FALSE(win_testing::Exists(locked + "\\" + name)) << name;
    // The subfolder survives RemoveEntriesIn.
    EXPECT_TRUE(platform::IsFolder(locked + "\\sub"));
    EXPECT_TRUE(platform::FileClose(lock));
}

TEST(WinFileFunctions, FolderPartsFollowBackslashAndColon) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\video\\movie.avi", "C:\\video\\", "movie.avi"},
        {"C:movie.avi", "C:", "movie.avi"},
        {"movie.avi", "", "movie.avi"},
        {"C:/my.dir/README", "C:", "/my.dir/README"},
        {"\\\\server\\share\\a", "\\\\server\\share\\", "a"},
    };
    // FolderOf keeps the trailing separator and NameOf is the rest. "C:movie.avi" splits after the
    // colon, and a bare name has an empty folder. A forward slash is not a separator, so
    // "C:/my.dir/README" splits only at the colon. The UNC path splits at its last backslash.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::NameOf(c.path), c.name) << c.path;
    }
}

// What a failed or stopped join leaves: the old output as it was, and no file of its own.
TEST(WinOutputFile, TheOldOutputStaysUntilTheNewOneIsComplete) {
    TempFolder folder;
    const std::string output = folder / "out";
    win_testing::WriteBytes(output, "old output");
    {
        platform::OutputFile file;
        ASSERT_TRUE(file.open(output));
        EXPECT_EQ(platform::FileWrite(file.handle(), "new", 3), 3);
        // The old output is held open while the new bytes go elsewhere.
        EXPECT_FALSE(win_testing::OpenableForReading(output)) << "the old output is held";
        // Dropped without a commit, as a failed join drops it.
    }
    EXPECT_EQ(win_testing::ReadBytes(output), "old output");
    // Dropping the OutputFile without a commit leaves the old bytes, and the folder lists no extra
    // entry.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});

    platform::OutputFile file;
    ASSERT_TRUE(file.open(output));
    EXPECT_EQ(platform::FileWrite(file.handle(), "new output", 10), 10);
    // After commit the name holds the new bytes, and the folder still lists only "out", so no
    // temporary remains beside it.
    EXPECT_TRUE(static_cast<bool>(file.commit()));
    EXPECT_EQ(win_testing::ReadBytes(output), "new output");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

TEST(WinOutputFile, RefusesWhatItMayNotReplace) {
    TempFolder folder;
    ASSERT_TRUE(::CreateDirectoryA((folder / "dir").c_str(), nullptr));
    win_testing::WriteBytes(folder / "held", "held");
    const win_testing::HeldFile other(folder / "held");
    ASSERT_TRUE(other.held());
    // The three refused paths are a folder, a file another program holds, and a name in a folder
    // that does not exist. The check on folder.names shows that open creates nothing in any of the
    // three cases.
    for (const std::string& path : {folder / "dir", folder / "held", folder / "missing\\out"}) {
        platform::OutputFile file;
        EXPECT_FALSE(file.open(path)) << path;
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"dir", "held"}));
}

TEST(WinOutputFile, ALeftoverTemporaryGoesButALiveOneStays) {
    TempFolder folder;
    const std::string output = folder / "out";
    // TemporaryMarkFor gives the prefix that temporaries for this output start with. The two files
    // written next test which names after that prefix the sweep treats as its own.
    const std::string mark = platform::TemporaryMarkFor(output);
    win_testing::WriteBytes(folder / (mark + "0badc0de"), "left by a killed join");
    win_testing::WriteBytes(folder / (mark + "notours!"), "not a temporary's name");
    platform::OutputFile live;
    ASSERT_TRUE(live.open(output));
    // open swept away the leftover temporary but kept the name the sweep does not count as a
    // temporary.
    EXPECT_FALSE(win_testing::Exists(folder / (mark + "0badc0de")));
    EXPECT_TRUE(win_testing::Exists(folder / (mark + "notours!")));
    ASSERT_EQ(platform::FileWrite(live.handle(), "joined", 6), 6);
    const auto before = folder.names();
    // A second sweep, given the folder with a trailing backslash and the mark, removes nothing,
    // because the live temporary is held.
    platform::RemoveLeftoverTemporaries(folder.path() + "\\", mark);
    EXPECT_EQ(folder.names(), before) << "the live join's temporary is held";
    // And the sweep left it whole: the live join still puts its bytes in place.
    EXPECT_TRUE(live.commit());
    EXPECT_EQ(win_testing::ReadBytes(output), "joined");
}

// The folder chooser's listing: folders only, hidden ones left out; made folders never replace.
TEST(WinFileFunctions, SubfoldersAreListedAndMadeWithoutTheFiles) {
    TempFolder folder;
    ASSERT_TRUE(platform::MakeFolder(folder / "first"));
    ASSERT_TRUE(platform::MakeFolder(folder / "Second"));
    // MakeFolder fails on an existing name instead of replacing it.
    EXPECT_FALSE(platform::MakeFolder(folder / "first")); // already there
    ASSERT_TRUE(platform::MakeFolder(folder / ".dotted"));
    ASSERT_TRUE(platform::MakeFolder(folder / "hidden"));
    ASSERT_TRUE(::SetFileAttributesA((folder / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
    for (int i = 0; i < 50; ++i)
        win_testing::WriteBytes(folder / ("file" + std::to_string(i)), "x");
    // The listing leaves out the 50 files and the hidden folder. The expectation also leaves out
    // ".dotted".
    auto names = platform::ListSubfolders(folder.path());
    ASSERT_TRUE(names.has_value());
    // The names are sorted so the test does not depend on listing order. Byte order puts "Second"
    // before "first".
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"Second", "first"}));
    EXPECT_TRUE(platform::IsFolder(folder / "first"));
    EXPECT_FALSE(platform::IsFolder(folder / "file1"));
    // A missing folder gives an empty optional rather than an empty list.
    EXPECT_FALSE(platform::ListSubfolders(folder / "none").has_value());
}

} // namespace
