#pragma once
// The file functions the actions use. "Without sharing" is the system's own exclusion: a file an
// action holds cannot be opened by a second action (nor, where the system refuses every second
// opener, by anyone) until it is closed.

#include "platform/path_parts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Wide enough for any system's handle; InvalidHandle means failure.
using FileHandle = std::intptr_t;
inline constexpr FileHandle InvalidHandle = -1;

// Why a name could not be removed, renamed or swapped.
enum class FileFailure {
    None,
    Missing,      // nothing holds the name (or its folder)
    Taken,        // something holds the name that must be free
    NameTooLong,  // the name is beyond what the file system takes
    NotSupported, // the file system cannot do it (a swap on FAT)
    Other,
};
struct FileResult {
    FileFailure failure = FileFailure::None;
    explicit operator bool() const { return failure == FileFailure::None; }
};

// Who may do what with a file, as the system keeps it: copied from a source to the files made
// from it, never looked into.
struct Permissions {
    unsigned value = 0;
    friend bool operator==(const Permissions&, const Permissions&) = default;
};

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

// A file, not a folder, is found at the path (symbolic links are followed).
bool FileExists(const std::string& path);
struct FileFacts;
// Opens a regular file or a block device for reading, locked. Never blocks: a FIFO, a terminal
// or a locked file is refused. `facts`, when given, receives what the open saw of the file.
FileHandle FileOpen(const std::string& path, FileFacts* facts = nullptr);
// The last FileOpen on this thread failed because another action holds the file.
bool OpenFailedAsHeld();
// Creates or truncates, for reading and writing.
FileHandle FileCreate(const std::string& path);
// Creates `path` as a new regular file with `permissions`. Whatever else holds the name (a file,
// a link, a FIFO) is removed first and never written through; a folder stays. Not locked: a
// split's pieces are kept from joins by its staging folder's lock and by the set's entry point,
// named only when every piece is written. (On Windows the create itself refuses other openers,
// share mode 0, as every file there is opened.)
FileHandle CreateNewFile(const std::string& path, Permissions permissions);

std::int64_t FileSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin);
std::int64_t FileRead(FileHandle handle, void* buffer, std::int64_t count);
// Reads at `offset`, safe beside other reads at offsets from another thread. Where the handle's
// position stands afterwards is not to be relied on (some systems move it).
std::int64_t FileReadAt(FileHandle handle, void* buffer, std::int64_t count, std::int64_t offset);
std::int64_t FileWrite(FileHandle handle, const void* buffer, std::int64_t count);
// False when the close reports a failure (a delayed write error).
bool FileClose(FileHandle handle);
// Waits until what was written to the file is on the disk.
bool FlushFile(FileHandle handle);
// Waits until the names made in the folder open at `folder` (CreateLockedFolder, LockFolder) are
// on the disk, where the system keeps names apart from their files.
bool FlushFolder(FileHandle folder);
FileResult DeleteFile(const std::string& path);
// Renames, replacing a file that holds `to`.
FileResult RenameFile(const std::string& from, const std::string& to);
// Renames, but fails (Taken) when anything holds `to`: another program's file is never replaced.
FileResult RenameNoReplace(const std::string& from, const std::string& to);
// Swaps what two names hold, in one step; fails (Missing) when either holds nothing, and
// (NotSupported) where the file system or the system cannot swap.
FileResult ExchangeFiles(const std::string& a, const std::string& b);

// Which file a path or handle reaches, so two spellings or links of one file compare equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { Regular, Folder, BlockDevice, Other };

struct FileFacts {
    FileKind kind = FileKind::Regular;
    FileIdentity identity;
    std::int64_t size = 0;
    Permissions permissions; // what a file made from this one is given
    // When the file last changed (nanoseconds): a new file that got a freed inode number (and
    // so the identity of the one before) still differs here.
    std::int64_t changed = 0;
    std::int64_t modified = 0; // when its bytes were last written (nanoseconds)
};
// The file system keeps whole seconds or less (FAT, exFAT through FUSE): a write within the same
// second or two as the one before leaves these times as they were.
inline bool TimesAreCoarse(const FileFacts& facts) {
    return facts.changed % 1'000'000'000 == 0 && facts.modified % 1'000'000'000 == 0;
}
// What the path reaches, links followed; nothing when nothing is there.
std::optional<FileFacts> FactsOf(const std::string& path);
std::optional<FileFacts> FactsOf(FileHandle handle);

// The names in a folder ("" is the current one) for which `keep` holds; memory follows the
// names kept, not the folder's size.
std::optional<std::vector<std::string>>
ListFolder(const std::string& folder, const std::function<bool(const std::string& name)>& keep);

// The same for the folder that `folder` holds (CreateLockedFolder, LockFolder), wherever it is now.
std::optional<std::vector<std::string>>
ListHeldFolder(FileHandle folder, const std::function<bool(const std::string& name)>& keep);

// Where the symbolic link at `path` leads, by its text (a relative target is taken from the
// link's folder); nothing when `path` is no link.
std::optional<std::string> LinkTarget(const std::string& path);
// The path that symbolic links at the last name of `path` lead to, followed by their text (the
// folders on the way are left as they are); `path` itself when it is no link.
std::string FinalTarget(std::string path);
// Both paths name entries of one folder, however it is reached (links, bind mounts).
bool InSameFolder(const std::string& a, const std::string& b);
// A new folder that only the user may enter, opened and locked: a second action that finds it
// can tell by the lock whether its maker still runs.
FileHandle CreateLockedFolder(const std::string& path);
// Why LockFolder gave no handle.
enum class FolderLockFailure {
    None,
    Held,         // the action that made or took it holds it: it still runs
    AnotherUsers, // another user's (where the file system keeps owners)
    CannotOpen,   // the user's own, and yet it cannot be opened or locked now
    NotAFolder,   // nothing, a file, a FIFO or a link holds the name
};
// Opens and locks an existing folder (not a link to one) of this user's own; InvalidHandle, with
// `failure` told why, when its maker still holds it, it is another user's, or it cannot be
// opened. Nothing another program or user does to the folder (listing it, holding it open) makes
// it look held.
FileHandle LockFolder(const std::string& path, FolderLockFailure* failure = nullptr);
// The name of the user who owns the entry at `path` (its number where it has no name); empty
// where the system tells none.
std::string OwnerOf(const std::string& path);
// The owner of the entry at `path` may rename other users' files in the folder that holds it:
// root, the folder's owner, or anyone where the folder is not sticky (mode +t). True where the
// system tells no owners.
bool OwnerMayMoveOthersFilesBeside(const std::string& path);
bool RemoveFolder(const std::string& path);
// Removes every entry but folders inside the folder open at `folder`, by the handle: what its
// path leads to now (a link put in its place) is never reached. The entry named `last`, when
// given, goes after all the others.
void RemoveEntriesIn(FileHandle folder, const std::string& last = {});
// One placement at a time in a folder, among every process: a split puts its set in place, and
// an action finishes what a killed one left, only while it holds this. `key` names what is placed
// (a set's name). Returns InvalidHandle, with `heldElsewhere` set, while another holds it, and
// without when no lock can be had here at all (a folder that cannot be read); released by
// UnlockPlacements or when the process ends, however it ends.
FileHandle LockPlacements(const std::string& folder, const std::string& key, bool& heldElsewhere);
void UnlockPlacements(FileHandle lock);
// Waits until what was written on the file system that holds the folder open at `folder` is on
// the disk (the pieces of a set, before the files of the earlier one go).
bool FlushFileSystemOf(FileHandle folder);
// Lets go of what the system keeps in memory of the file's bytes, so that the next read reaches
// the device itself (a loop device's backing file written since it was read).
void ForgetCachedBytes(FileHandle handle);
// Creates `path` as a new regular file with `permissions`, not locked (as CreateNewFile); fails
// when anything holds the name, which is then left as it is.
FileHandle CreateFreshFile(const std::string& path, Permissions permissions);

// Names of one folder as its file system compares them: byte for byte here on Linux, ignoring
// case on Windows (where "Movie.avi" and "movie.avi" are one file).
bool SameName(const std::string& a, const std::string& b);
// What follows `prefix` at the start of `name`, compared so; nothing when `name` does not start so.
std::optional<std::string> AfterPrefix(const std::string& name, const std::string& prefix);
// The entry `listed` of `folder` is the one the name `ours` reaches: the same bytes, or, where
// SameName ignores case, the same file (a folder may take case as it comes, or not).
bool SameEntry(const std::string& folder, const std::string& listed, const std::string& ours);
// The folder that holds the entry at `witness` takes `a` and `b` for one name: the same bytes,
// or the same letters in another case where its file system ignores case (the witness is reached
// by its name in the other case too: exFAT, FAT). Where SameName ignores case already, SameName.
bool SameNameBeside(const std::string& witness, const std::string& a, const std::string& b);
// A form of `name` that is one for all the names SameName takes for one.
std::string NameKey(const std::string& name);
// `path` with its last part spelled as its folder lists the entry it reaches, where the file
// system took it in another case (exFAT, FAT, a case-folding folder: "MOVIE.AVI.3H0" reaches
// "movie.avi.3h0"), so that the names made from it (the set's pieces, its record) are the ones
// compared byte for byte; as it is otherwise. Windows, where SameName ignores case, keeps it.
std::string AsListed(const std::string& path);

// The file system of `folder` ("" is the current one) takes a name as long as `name`; true where
// it does not tell its limit.
bool NameFitsIn(const std::string& folder, const std::string& name);

// The names of the folders in `folder` (links to folders too), hidden ones (a leading full stop)
// left out, unsorted; read from the listing alone where it tells the kind, so a folder of a
// hundred thousand files costs one pass. Nothing when the folder cannot be read.
std::optional<std::vector<std::string>> ListSubfolders(const std::string& folder);
// `path` is a folder, links followed.
bool IsFolder(const std::string& path);
// Makes the folder `path` (the user's usual permissions); false when anything holds the name.
bool MakeFolder(const std::string& path);

// Something other than a folder holds the name (links are not followed: a dangling one counts).
bool EntryExists(const std::string& path);

// `path` made absolute against the current folder, by its own bytes; as it is when it is
// absolute already, empty, or the current folder cannot be told.
std::string AbsolutePath(const std::string& path);

// Test seam: told after every name that was renamed, swapped or removed, so a test can end the
// process at an exact step of a placement.
using NameChangeObserver = std::function<void()>;
void SetNameChangeObserverForTests(NameChangeObserver observer);
void NameChanged();

// Test seam: a folder flush that fails (a disk that fails it after taking a rename), which no
// working disk does on request.
using FolderFlushFailure = std::function<bool()>;
void SetFolderFlushFailureForTests(FolderFlushFailure failure);
bool FolderFlushFailsForTests();

// Test seam: an open that must fail where the machine cannot make it fail (tests run as root).
using OpenRefusal = std::function<bool(const std::string& path)>;
void SetOpenRefusalForTests(OpenRefusal refusal);
// True when the seam refuses `path`.
bool RefusedForTests(const std::string& path);

} // namespace platform
