#pragma once
// The file functions the actions use, over POSIX descriptors. A handle is a descriptor;
// -1 means failure. "Without sharing" has no POSIX equivalent: other openers are not kept out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle InvalidHandle = -1;

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

// A file, not a folder, is found at the path (symbolic links are followed).
bool FileExists(const std::string& path);
// Opens for reading.
FileHandle FileOpen(const std::string& path);
// Creates or truncates, for reading and writing.
FileHandle FileCreate(const std::string& path);
std::int64_t FileSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin);
std::int64_t FileRead(FileHandle handle, void* buffer, std::int64_t count);
std::int64_t FileWrite(FileHandle handle, const void* buffer, std::int64_t count);
// False when the close reports a failure (a delayed write error).
bool FileClose(FileHandle handle);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);

// Which file a path or handle reaches, so two spellings or links of one file compare equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { Regular, Folder, Other };

struct FileFacts {
    FileKind kind = FileKind::Regular;
    FileIdentity identity;
    std::int64_t size = 0;
};
// What the path reaches, links followed; nothing when nothing is there.
std::optional<FileFacts> FactsOf(const std::string& path);
std::optional<FileFacts> FactsOf(FileHandle handle);

// Creates a new empty file in the folder of `path` under a name no one else uses yet.
struct TemporaryFile {
    FileHandle handle = InvalidHandle;
    std::string path;
};
TemporaryFile CreateTemporaryBeside(const std::string& path);
// Gives `handle` the permission bits of the file at `path`, when there is one.
void CopyPermissions(const std::string& path, FileHandle handle);

// Test seam: an open that must fail where the machine cannot make it fail (tests run as root).
using OpenRefusal = std::function<bool(const std::string& path)>;
void SetOpenRefusalForTests(OpenRefusal refusal);

} // namespace platform
