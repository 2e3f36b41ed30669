// The file functions over the system's own handles. "Without sharing" is share mode 0: while an
// action holds a file, every other opener that would read, write or delete it is refused.
// Names are UTF-8, converted to UTF-16 for each call (wide_text.h).

#include "platform/file_functions.h"

#include "platform/win32/native_handle.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <windows.h>
#include <winternl.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// windows.h names DeleteFile as a macro, over the platform's function of that name.
#undef DeleteFile

namespace platform {
namespace {

using win32::Wide;

OpenRefusal& openRefusal() {
    static OpenRefusal refusal;
    return refusal;
}

// A name that changed is told to the test seam.
FileResult told(FileResult result) {
    if (result)
        NameChanged();
    return result;
}

using win32::Native;
using win32::Ours;

// CreateFileW on a name in UTF-8; bytes that are no UTF-8 open nothing.
HANDLE openNative(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    const auto wide = Wide(path);
    if (!wide) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr);
}

std::int64_t join(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Counted in 100 ns steps from 1601; from 1970 they fit nanoseconds in 64 bits (a time before
// 1678, which no file system writes, is taken as the earliest that fits).
std::int64_t nanosecondsSince1970(const LARGE_INTEGER& time) {
    constexpr std::int64_t From1601To1970 = 116444736000000000;
    constexpr std::int64_t Earliest = std::numeric_limits<std::int64_t>::min() / 100;
    return std::max(time.QuadPart - From1601To1970, Earliest) * 100;
}

std::optional<FileFacts> factsOfNative(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    FileFacts facts;
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
                 : ::GetFileType(handle) == FILE_TYPE_DISK          ? FileKind::Regular
                                                                    : FileKind::Other;
    // The file index alone repeats on every volume; with the volume's serial number it names
    // one file.
    facts.identity = {info.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(join(info.nFileIndexHigh, info.nFileIndexLow))};
    facts.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    facts.changed = nanosecondsSince1970(basic.ChangeTime);
    facts.modified = nanosecondsSince1970(basic.LastWriteTime);
    return facts;
}

// Looks at a file without opening its bytes: an open for attributes only is no opener that share
// mode 0 refuses, so an action can look at the files it holds.
std::optional<FileFacts> factsOfPath(const std::string& path) {
    const HANDLE handle = openNative(path, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto facts = factsOfNative(handle);
    ::CloseHandle(handle);
    return facts;
}

DWORD attributesOf(const std::string& path) {
    const auto wide = Wide(path);
    return wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
}

// A name longer than any Windows file system takes (255 UTF-16 units) is reported by some as
// missing: said so, it means what it does elsewhere.
bool beyondNameLimit(const std::wstring& path) {
    std::size_t start = 0;
    for (std::size_t end; (end = path.find_first_of(L"\\:", start)) != std::wstring::npos;
         start = end + 1)
        if (end - start > 255)
            return true;
    return path.size() - start > 255;
}

FileResult resultOf(BOOL done, std::initializer_list<const std::wstring*> paths = {}) {
    if (done)
        return {};
    const FileFailure failure = win32::FailureOf(::GetLastError());
    if (failure == FileFailure::Missing)
        for (const std::wstring* path : paths)
            if (beyondNameLimit(*path))
                return {FileFailure::NameTooLong};
    return {failure};
}

FileResult moveName(const std::string& from, const std::string& to, DWORD flags) {
    const auto wideFrom = Wide(from);
    const auto wideTo = Wide(to);
    if (!wideFrom || !wideTo)
        return {FileFailure::Missing};
    if (::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), flags))
        return {};
    // Missing, with the source there: the new name is what cannot be.
    const DWORD error = ::GetLastError();
    const bool sourceThere = ::GetFileAttributesW(wideFrom->c_str()) != INVALID_FILE_ATTRIBUTES;
    ::SetLastError(error);
    return sourceThere ? resultOf(FALSE, {&*wideTo}) : resultOf(FALSE, {&*wideFrom});
}

// Removes a file, a read-only one too (as unlinking does elsewhere), but never a folder.
BOOL removeNative(const std::wstring& path) {
    if (::DeleteFileW(path.c_str()))
        return TRUE;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        if (::DeleteFileW(path.c_str()))
            return TRUE;
        // Still there: it stays as the user had it.
        const DWORD failure = ::GetLastError();
        ::SetFileAttributesW(path.c_str(), attributes);
        ::SetLastError(failure);
        return FALSE;
    }
    ::SetLastError(error);
    return FALSE;
}

} // namespace

const std::string& NativeFolderDelimiters() {
    static const std::string delimiters = "\\:";
    return delimiters;
}

char NativeFolderSeparator() {
    return '\\';
}

// The file system's own comparison of names: ordinal, ignoring case.
bool SameName(const std::string& a, const std::string& b) {
    const auto wideA = win32::Wide(a), wideB = win32::Wide(b);
    if (!wideA || !wideB)
        return a == b;
    return ::CompareStringOrdinal(wideA->data(), static_cast<int>(wideA->size()), wideB->data(),
                                  static_cast<int>(wideB->size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::string> AfterPrefix(const std::string& name, const std::string& prefix) {
    const auto wideName = win32::Wide(name), widePrefix = win32::Wide(prefix);
    if (!wideName || !widePrefix) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        return name.substr(prefix.size());
    }
    if (wideName->size() < widePrefix->size() ||
        ::CompareStringOrdinal(wideName->data(), static_cast<int>(widePrefix->size()),
                               widePrefix->data(), static_cast<int>(widePrefix->size()),
                               TRUE) != CSTR_EQUAL)
        return std::nullopt;
    return win32::Narrow(wideName->substr(widePrefix->size()));
}

// A case-sensitive folder (as Linux subsystems make them) may hold "Movie.avi" and "movie.avi"
// as two files: only the same file is the same entry.
bool SameNameBeside(const std::string&, const std::string& a, const std::string& b) {
    return SameName(a, b);
}

bool SameEntry(const std::string& folder, const std::string& listed, const std::string& ours) {
    if (listed == ours)
        return true;
    if (!SameName(listed, ours))
        return false;
    const auto listedFacts = factsOfPath(folder + listed);
    const auto ourFacts = factsOfPath(folder + ours);
    return listedFacts && ourFacts && listedFacts->identity == ourFacts->identity;
}

std::string NameKey(const std::string& name) {
    const auto wide = win32::Wide(name);
    return wide ? win32::FoldedKey(*wide).value_or(name) : name;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const auto facts = factsOfPath(path); // a link: what it leads to
    return facts && facts->kind != FileKind::Folder;
}

FileHandle FileOpen(const std::string& path, FileFacts* facts) {
    if (RefusedForTests(path))
        return InvalidHandle;
    const HANDLE handle = openNative(path, GENERIC_READ, 0, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE)
        return InvalidHandle;
    // A console, a pipe or a device is no file to cut or join.
    const auto seen = factsOfNative(handle);
    if (!seen || seen->kind != FileKind::Regular) {
        ::CloseHandle(handle);
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return InvalidHandle;
    }
    if (facts)
        *facts = *seen;
    return Ours(handle);
}

bool NameFitsIn(const std::string& folder, const std::string& name) {
    // The limit is in UTF-16 units, of the volume that holds the folder.
    const auto wide = Wide(name);
    if (!wide)
        return true;
    wchar_t root[MAX_PATH];
    const auto where = Wide(folder.empty() ? std::string(".") : folder);
    DWORD longest = 0;
    if (!where || !::GetVolumePathNameW(where->c_str(), root, MAX_PATH) ||
        !::GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) ||
        longest == 0)
        return true;
    return wide->size() <= longest;
}

bool OpenFailedAsHeld() {
    // Share mode 0 refuses a second opener with a sharing violation, the thread's last error.
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

FileHandle FileCreate(const std::string& path) {
    if (RefusedForTests(path))
        return InvalidHandle;
    return Ours(
        openNative(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
}

// New files take the folder's inherited permissions, as every new file here does: `permissions`
// has nothing to carry on this system.
FileHandle CreateNewFile(const std::string& path, Permissions) {
    if (RefusedForTests(path))
        return InvalidHandle;
    const auto wide = Wide(path);
    if (!wide) {
        ::SetLastError(ERROR_INVALID_NAME);
        return InvalidHandle;
    }
    // CREATE_NEW never opens what holds the name, and a link there is not followed; a few rounds
    // outlast a racing creator.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const HANDLE handle =
            ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return Ours(handle);
        const DWORD error = ::GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ||
            (!removeNative(*wide) && ::GetLastError() != ERROR_FILE_NOT_FOUND))
            return InvalidHandle;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return InvalidHandle;
}

// Share mode 0 here, as for every file this system's half opens: it is part of the create itself
// and costs no call, where POSIX needs a lock of its own per piece (not taken there).
FileHandle CreateFreshFile(const std::string& path, Permissions) {
    if (RefusedForTests(path))
        return InvalidHandle;
    return Ours(openNative(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
}

std::int64_t FileSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    const DWORD method = origin == SeekOrigin::Beginning ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    if (!::SetFilePointerEx(Native(handle), distance, &position, method))
        return -1;
    return position.QuadPart;
}

namespace {

// One call moves at most this much: the count of a ReadFile or WriteFile is 32 bits.
constexpr std::int64_t CallLimit = std::int64_t{1} << 30;

DWORD callSize(std::int64_t count) {
    return static_cast<DWORD>(count < 0 ? 0 : count > CallLimit ? CallLimit : count);
}

} // namespace

std::int64_t FileRead(FileHandle handle, void* buffer, std::int64_t count) {
    DWORD got = 0;
    if (::ReadFile(Native(handle), buffer, callSize(count), &got, nullptr))
        return got;
    // The writer of a pipe has gone: the end of its bytes.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

// With an offset the read says where it reads; the handle's position moves as well here, which
// no caller looks at while another thread reads at offsets (the copy loop reads at offsets too).
std::int64_t FileReadAt(FileHandle handle, void* buffer, std::int64_t count, std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (::ReadFile(Native(handle), buffer, callSize(count), &got, &at))
        return got;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t FileWrite(FileHandle handle, const void* buffer, std::int64_t count) {
    DWORD written = 0;
    if (!::WriteFile(Native(handle), buffer, callSize(count), &written, nullptr))
        return -1;
    return written;
}

namespace {

// The marks of the staging folders this process holds, by their listing handles: a named mutex
// each (see LockFolder), let go when the folder's handle is closed.
struct HeldFolders {
    std::mutex guard;
    std::map<HANDLE, std::pair<HANDLE, std::wstring>> marks; // handle: mutex, its name
};

HeldFolders& heldFolders() {
    static HeldFolders held;
    return held;
}

void letGoOfMark(HANDLE folder) {
    HeldFolders& held = heldFolders();
    const std::lock_guard<std::mutex> lock(held.guard);
    const auto found = held.marks.find(folder);
    if (found == held.marks.end())
        return;
    ::ReleaseMutex(found->second.first);
    ::CloseHandle(found->second.first);
    held.marks.erase(found);
}

} // namespace

bool FileClose(FileHandle handle) {
    if (handle == InvalidHandle)
        return true;
    letGoOfMark(Native(handle));
    return ::CloseHandle(Native(handle));
}

bool FlushFile(FileHandle handle) {
    return ::FlushFileBuffers(Native(handle));
}

// Names are written with the file system's own journal here: nothing to flush apart.
bool FlushFolder(FileHandle) {
    return !FolderFlushFailsForTests();
}

FileResult DeleteFile(const std::string& path) {
    const auto wide = Wide(path);
    if (!wide)
        return {FileFailure::Missing};
    return told(resultOf(removeNative(*wide), {&*wide}));
}

FileResult RenameFile(const std::string& from, const std::string& to) {
    return told(moveName(from, to, MOVEFILE_REPLACE_EXISTING));
}

FileResult RenameNoReplace(const std::string& from, const std::string& to) {
    return told(moveName(from, to, 0));
}

// The system has no swap of two names in one step; the caller steps the earlier file aside
// instead, and can undo that.
FileResult ExchangeFiles(const std::string& a, const std::string& b) {
    if (attributesOf(a) == INVALID_FILE_ATTRIBUTES || attributesOf(b) == INVALID_FILE_ATTRIBUTES)
        return {FileFailure::Missing};
    return {FileFailure::NotSupported};
}

std::optional<FileFacts> FactsOf(const std::string& path) {
    return factsOfPath(path);
}

std::optional<FileFacts> FactsOf(FileHandle handle) {
    return factsOfNative(Native(handle));
}

std::optional<std::vector<std::string>>
ListFolder(const std::string& folder, const std::function<bool(const std::string& name)>& keep) {
    const auto wide = Wide(folder);
    if (!wide)
        return std::nullopt;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW((*wide + L"*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return names;
        return std::nullopt;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A name with a lone surrogate can be none that the user gave (none is made of one).
        auto narrow = win32::Narrow(name);
        if (narrow && keep(*narrow))
            names.push_back(std::move(*narrow));
    } while (::FindNextFileW(search, &entry));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        return std::nullopt;
    return names;
}

// Links on this system are reparse points, which the file functions above never follow by
// their text; a name is taken as what it is.
std::optional<std::string> LinkTarget(const std::string&) {
    return std::nullopt;
}

std::string FinalTarget(std::string path) {
    return path;
}

bool InSameFolder(const std::string& a, const std::string& b) {
    const std::string folderA = FolderOf(a), folderB = FolderOf(b);
    const auto first = factsOfPath(folderA.empty() ? "." : folderA);
    const auto second = factsOfPath(folderB.empty() ? "." : folderB);
    return first && second && first->identity == second->identity;
}

FileHandle CreateLockedFolder(const std::string& path) {
    const auto wide = Wide(path);
    if (!wide || !::CreateDirectoryW(wide->c_str(), nullptr))
        return InvalidHandle;
    // Hidden, as its leading full stop hides it elsewhere.
    ::SetFileAttributesW(wide->c_str(), FILE_ATTRIBUTE_HIDDEN);
    const FileHandle handle = LockFolder(path);
    if (handle == InvalidHandle)
        ::RemoveDirectoryW(wide->c_str());
    return handle;
}

// The folder is opened sharing everything, so that no other program that lists it (Explorer, an
// indexer, a virus scanner) keeps it from being taken over, nor makes it look held. What shows
// that its split runs is a named mutex of the folder's own (its volume and file index), in the
// namespace every session sees: the system lets it go with its holder, however that ends, and
// another user's mutex cannot even be opened. A mutex is its owning thread's again and again,
// so the folders this process holds are kept apart by its own table as well.
FileHandle LockFolder(const std::string& path, FolderLockFailure* failure) {
    FolderLockFailure ignored;
    FolderLockFailure& why = failure ? *failure : ignored;
    why = FolderLockFailure::None;
    const HANDLE handle = openNative(
        path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                      error == ERROR_DIRECTORY
                  ? FolderLockFailure::NotAFolder
                  : FolderLockFailure::CannotOpen;
        return InvalidHandle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(handle);
        why = FolderLockFailure::NotAFolder;
        return InvalidHandle;
    }
    const std::wstring key = L"kerbolo-split-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
                             std::to_wstring(info.nFileIndexHigh) + L"-" +
                             std::to_wstring(info.nFileIndexLow);
    HeldFolders& held = heldFolders();
    const std::lock_guard<std::mutex> lock(held.guard);
    for (const auto& [folder, mark] : held.marks)
        if (mark.second == key) {
            ::CloseHandle(handle);
            why = FolderLockFailure::Held;
            return InvalidHandle;
        }
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Global\\" + key).c_str());
    // Refused: another user's, which exists only while its holder has it open. Otherwise without
    // a global namespace here, the session's.
    if (!mutex && ::GetLastError() != ERROR_ACCESS_DENIED)
        mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + key).c_str());
    const DWORD waited = mutex ? ::WaitForSingleObject(mutex, 0) : WAIT_TIMEOUT;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        if (mutex)
            ::CloseHandle(mutex);
        ::CloseHandle(handle);
        why = waited == WAIT_TIMEOUT ? FolderLockFailure::Held : FolderLockFailure::CannotOpen;
        return InvalidHandle;
    }
    held.marks[handle] = {mutex, key};
    return Ours(handle);
}

bool OwnerMayMoveOthersFilesBeside(const std::string&) {
    return true;
}

std::string OwnerOf(const std::string&) {
    return {};
}

// A named mutex of the folder (by its volume and file index) and the key: nothing is left in the
// folder, and the system releases it when its holder ends, however it ends.
FileHandle LockPlacements(const std::string& folder, const std::string& key, bool& heldElsewhere) {
    heldElsewhere = false;
    const auto facts = factsOfPath(folder.empty() ? "." : folder);
    if (!facts)
        return InvalidHandle;
    const std::wstring name = L"Local\\kerbolo-placement-" +
                              std::to_wstring(facts->identity.device) + L"-" +
                              std::to_wstring(facts->identity.inode) + L"-" +
                              std::to_wstring(std::hash<std::string>{}(NameKey(key)));
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return InvalidHandle;
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        heldElsewhere = waited == WAIT_TIMEOUT;
        ::CloseHandle(mutex);
        return InvalidHandle;
    }
    return Ours(mutex);
}

void UnlockPlacements(FileHandle lock) {
    if (lock == InvalidHandle)
        return;
    ::ReleaseMutex(Native(lock));
    ::CloseHandle(Native(lock));
}

// A device opened here is read through no cache of the system's that outlives the read.
void ForgetCachedBytes(FileHandle) {}

// Names and data are kept in order by the file system's own journal here.
bool FlushFileSystemOf(FileHandle) {
    return true;
}

bool RemoveFolder(const std::string& path) {
    const auto wide = Wide(path);
    return wide && ::RemoveDirectoryW(wide->c_str());
}

namespace {

// The entries of the folder open at `folder`, read through that handle: the lock shares no
// listing, so no other handle could read them.
template <typename Visit> bool forEachEntry(HANDLE folder, Visit visit) {
    alignas(8) char buffer[64 * 1024];
    for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer))
            return ::GetLastError() == ERROR_NO_MORE_FILES;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                visit(name, (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

} // namespace

std::optional<std::vector<std::string>>
ListHeldFolder(FileHandle folder, const std::function<bool(const std::string& name)>& keep) {
    std::vector<std::string> names;
    const bool listed = forEachEntry(Native(folder), [&](const std::wstring& name, bool) {
        auto narrow = win32::Narrow(name);
        if (narrow && keep(*narrow))
            names.push_back(std::move(*narrow));
    });
    if (!listed)
        return std::nullopt;
    return names;
}

namespace {

// Opens `name` inside the folder open at `folder`, relative to that handle: no path is formed, so
// neither its length (a "\\?\" folder far beyond MAX_PATH) nor a link put at the folder's old
// name since matters.
HANDLE openInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access) {
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING relative{bytes, bytes, const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &relative, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!NT_SUCCESS(::NtOpenFile(&file, access | SYNCHRONIZE, &attributes, &status,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                                     FILE_SYNCHRONOUS_IO_NONALERT)))
        return INVALID_HANDLE_VALUE;
    return file;
}

// Removes the file `name` of the folder open at `folder`, a read-only one too, as removeNative
// does by a path.
bool removeInFolder(HANDLE folder, const std::wstring& name) {
    HANDLE file = openInFolder(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        file = openInFolder(folder, name, DELETE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    bool removed = ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
    FILE_BASIC_INFO basic{};
    if (!removed && ::GetLastError() == ERROR_ACCESS_DENIED &&
        ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO writable{}; // times of 0 stay as they are
        writable.FileAttributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (writable.FileAttributes == 0)
            writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (::SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
            removed = ::SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
            if (!removed) { // still there: it stays as the user had it
                FILE_BASIC_INFO restored{};
                restored.FileAttributes = basic.FileAttributes;
                ::SetFileInformationByHandle(file, FileBasicInfo, &restored, sizeof restored);
            }
        }
    }
    ::CloseHandle(file); // the removal happens as the last handle closes
    return removed;
}

} // namespace

// Removed by the names the handle lists, each opened through the handle: a link put at the
// folder's old name is never reached, and the folder's path, however long, is never needed.
void RemoveEntriesIn(FileHandle folder, const std::string& last) {
    std::vector<std::wstring> files;
    std::wstring lastListed;
    forEachEntry(Native(folder), [&](const std::wstring& name, bool isFolder) {
        if (!last.empty() && SameName(win32::Narrow(name).value_or(""), last))
            lastListed = name;
        else if (!isFolder)
            files.push_back(name);
    });
    for (const std::wstring& name : files)
        if (removeInFolder(Native(folder), name))
            NameChanged();
    if (!lastListed.empty() && removeInFolder(Native(folder), lastListed))
        NameChanged();
}

std::optional<std::vector<std::string>> ListSubfolders(const std::string& folder) {
    const auto pattern = Wide((folder.empty() ? std::string(".") : folder) + "\\*");
    if (!pattern)
        return std::nullopt;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found,
                           FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<std::string> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || found.cFileName[0] == L'.' ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        if (auto name = win32::Narrow(found.cFileName))
            names.push_back(std::move(*name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& path) {
    const auto wide = Wide(path);
    return wide && ::CreateDirectoryW(wide->c_str(), nullptr);
}

std::string AsListed(const std::string& path) {
    return path; // names are compared as the file system compares them (SameName)
}

bool EntryExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string AbsolutePath(const std::string& path) {
    const auto wide = Wide(path);
    if (path.empty() || !wide)
        return path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()),
                                                full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    return win32::Narrow(full).value_or(path);
}

bool RefusedForTests(const std::string& path) {
    if (openRefusal() && openRefusal()(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    return false;
}

void SetOpenRefusalForTests(OpenRefusal refusal) {
    openRefusal() = std::move(refusal);
}

} // namespace platform
