// A regular output is written into a temporary file beside it, marked for deletion while it is
// written (a join that fails or is killed leaves nothing: the system removes it when its handle
// closes, whatever ended the process), and renamed over the output only when complete. Until
// that rename the old output is as it was. A console, a pipe or a device is written directly.
// Links at the output's name are not resolved: the rename replaces what holds the name.

#include "platform/output_file.h"

#include "platform/temporary_names.h"

#include "platform/win32/native_handle.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {
namespace {

bool markForDeletion(HANDLE handle, bool marked) {
    // Its one field is named DeleteFile, which windows.h also defines as a macro.
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition);
}

// What holds the output's name now.
enum class Found { Nothing, File, Stream, Folder, Unknown };

Found whatIsAt(const std::wstring& path) {
    const HANDLE probe = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Found::Nothing : Found::Unknown;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(probe);
    const bool known = ::GetFileInformationByHandle(probe, &info);
    ::CloseHandle(probe);
    if (type != FILE_TYPE_DISK)
        return Found::Stream;
    if (!known)
        return Found::Unknown;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::Folder : Found::File;
}

} // namespace

std::string TemporaryMarkFor(const std::string& path) {
    // Over the output's full path, letter case folded as the file system folds it: the same
    // output, however spelt, gets one mark.
    std::wstring key = win32::Wide(path).value_or(std::wstring());
    wchar_t full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(key.c_str(), MAX_PATH * 4, full, nullptr);
    if (length > 0 && length < MAX_PATH * 4)
        key.assign(full, length);
    return temporary_names::MarkOf(win32::FoldedKey(key).value_or(path));
}

bool OutputWritesInPlace(const std::string& path) {
    const auto wide = win32::Wide(path);
    return wide && whatIsAt(*wide) == Found::Stream;
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::string& mark) {
    const auto names = temporary_names::ListTemporaries(folder, mark);
    if (!names)
        return;
    for (const std::string& name : *names) {
        const auto path = win32::Wide(folder + name);
        if (!path)
            continue;
        // A live join holds its temporary and shares neither reading nor writing: this open
        // fails for it, and succeeds only for what a killed one left.
        const HANDLE leftover =
            ::CreateFileW(path->c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (leftover == INVALID_HANDLE_VALUE)
            continue;
        markForDeletion(leftover, true);
        ::CloseHandle(leftover);
    }
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, const std::function<bool()>& stopRequested) {
    discard();
    stopRequested_ = stopRequested;
    target_ = path;
    const auto wide = win32::Wide(path);
    if (!wide)
        return false;
    switch (whatIsAt(*wide)) {
    case Found::Folder:
    case Found::Unknown:
        return false;
    case Found::Stream: {
        if (RefusedForTests(path))
            return false;
        const HANDLE stream =
            ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (stream == INVALID_HANDLE_VALUE)
            return false;
        way_ = Way::Direct;
        fd_ = win32::Ours(stream);
        return true;
    }
    case Found::File: {
        // Only what the user could write in place may be replaced; held without sharing, it
        // keeps a second action away while the new one is written.
        if (RefusedForTests(path))
            return false;
        const HANDLE existing =
            ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing == INVALID_HANDLE_VALUE)
            return false;
        existing_ = win32::Ours(existing);
        replacedReadable_ = true;
        replacing_ = true;
        break;
    }
    case Found::Nothing:
        break;
    }
    const std::string folder = FolderOf(path);
    mark_ = TemporaryMarkFor(path);
    RemoveLeftoverTemporaries(folder, mark_);
    for (int attempt = 0; attempt < 16 && fd_ == InvalidHandle; ++attempt) {
        temporary_ = folder + temporary_names::FreshName(mark_);
        const auto name = win32::Wide(temporary_);
        if (!name || RefusedForTests(temporary_))
            break;
        // Sharing deletion only, so that the rename at the end may open it while it is held.
        const HANDLE made =
            ::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            break;
        }
        if (!markForDeletion(made, true)) {
            ::CloseHandle(made);
            ::DeleteFileW(name->c_str());
            break;
        }
        fd_ = win32::Ours(made);
    }
    if (fd_ == InvalidHandle) {
        temporary_.clear();
        discard();
        return false;
    }
    way_ = Way::NamedTemporary;
    temporaryFolder_ = folder;
    return true;
}

CommitResult OutputFile::commit() {
    if (fd_ == InvalidHandle)
        return {CommitStatus::Failed, {}};
    if (way_ == Way::Direct) {
        const bool closed = FileClose(fd_);
        fd_ = InvalidHandle;
        return {closed ? CommitStatus::Placed : CommitStatus::Failed, {}};
    }
    const auto from = win32::Wide(temporary_);
    const auto to = win32::Wide(target_);
    // A replaced file is flushed first: after a crash the output holds the old bytes or the
    // new ones, never a new name over bytes not yet written.
    bool placed = from && to && (!replacing_ || ::FlushFileBuffers(win32::Native(fd_))) &&
                  markForDeletion(win32::Native(fd_), false);
    if (placed) {
        FileClose(existing_);
        existing_ = InvalidHandle;
        placed = ::MoveFileExW(from->c_str(), to->c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!placed)
            markForDeletion(win32::Native(fd_), true);
    }
    FileClose(fd_);
    fd_ = InvalidHandle;
    if (!placed) {
        discard();
        return {CommitStatus::Failed, {}};
    }
    temporary_.clear();
    discard();
    return {CommitStatus::Placed, {}};
}

void OutputFile::discard() {
    // The temporary is marked for deletion: closing it removes it.
    FileClose(fd_);
    fd_ = InvalidHandle;
    FileClose(existing_);
    existing_ = InvalidHandle;
    temporary_.clear();
    replacing_ = false;
    way_ = Way::Direct;
}

} // namespace platform
