/*
 * Windows helpers for the tests. Names are held as UTF-8 and widened before each wide system call.
 * Files are written, read, listed, tested and held open with no sharing, and a temporary folder
 * with a random name under the system temp path is removed whole when it goes. Programs beside the
 * test start from a quoted UTF-16 command line: RunLine gives them inheritable output files,
 * waits, and returns the exit code and both outputs; Started leaves the process running on the
 * test's own handles and ends it on destruction if it still runs.
 */
#include "win_test_support.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace win_testing {
namespace {

std::wstring wideIn(unsigned codePage, const std::string& text) {
    // Sized one past the input, then cut to the count the conversion reports; a failed conversion
    // returns 0 and so gives an empty string.
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    return wide;
}

// A name of the tests (UTF-8, as the program keeps names) as the system takes it.
std::wstring w(const std::string& utf8) {
    return wideIn(CP_UTF8, utf8);
}

std::string utf8Of(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    // The first call only measures; the second fills a string of exactly that size. Empty input
    // gives length 0 and an empty string.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::string programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string folder = utf8Of(std::wstring(path, length));
    // Without the trailing backslash; WideCommandLine adds it.
    return folder.substr(0, folder.find_last_of('\\'));
}

HANDLE inheritable(const std::string& path) {
    // Inheritable so the started program can write through it. CREATE_ALWAYS empties any file left
    // from before.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(w(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The UTF-16 command line, as a shell gives it: the program beside this one, then each argument
// quoted, its bytes taken in `codePage`.
std::wstring commandLine(const std::string& program, const std::vector<std::string>& arguments,
                         unsigned codePage) {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments)
        wide.push_back(wideIn(codePage, argument));
    return WideCommandLine(program, wide);
}

// Started with the UTF-16 command line, as a shell starts programs.
HANDLE start(std::wstring line, const std::string& folder, HANDLE out, HANDLE err,
             const std::string& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring wideFolder = w(folder);
    // Wine now and then answers a start with an internal error (1359) while it is busy with
    // processes just ended: tried again, a few times, before the test is failed for it.
    for (int attempt = 0;; ++attempt) {
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wideFolder.c_str(), &startup, &process))
            break;
        const DWORD error = ::GetLastError();
        // Only the internal error is retried. Attempt 4 is the fifth try, so at most four 200-ms
        // pauses come before the throw; any other error throws at once.
        if (error != ERROR_INTERNAL_ERROR || attempt == 4)
            throw std::runtime_error("cannot start " + program + " in " + folder + ": error " +
                                     std::to_string(error));
        ::Sleep(200);
    }
    ::CloseHandle(process.hThread);
    // The thread handle is already closed; the caller owns the process handle and must close it.
    return process.hProcess;
}

} // namespace

std::wstring WideCommandLine(const std::string& program,
                             const std::vector<std::wstring>& arguments) {
    // The program is named by its full path in this program's folder. Each argument is wrapped in
    // double quotes and otherwise left as it is.
    std::wstring line = w("\"" + programFolder() + "\\" + program + "\"");
    for (const std::wstring& argument : arguments)
        line += L" \"" + argument + L"\"";
    return line;
}

std::wstring WideName(const std::string& utf8) {
    return w(utf8);
}

std::string Utf8Name(const std::wstring& wide) {
    return utf8Of(wide);
}

bool MakeFolder(const std::string& path) {
    return ::CreateDirectoryW(w(path).c_str(), nullptr) != 0;
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    // GetTempPathW's result ends in a backslash, so the name is appended directly.
    const DWORD length = ::GetTempPathW(MAX_PATH, base);
    std::mt19937 random{std::random_device{}()};
    // Up to 16 random names, each below 100,000,000. CreateDirectoryW fails on a name already
    // taken, so the next try gets a new one.
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
        const std::string path = utf8Of(std::wstring(base, length)) + "kerbolo-test-" +
                                 std::to_string(random() % 100000000);
        if (::CreateDirectoryW(w(path).c_str(), nullptr))
            path_ = path;
    }
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing, and the wide path reaches names
    // the narrow functions could not.
    std::filesystem::remove_all(std::filesystem::path(w(path_)), ignored);
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    // A failed search gives an empty list. "." and ".." are dropped, and the rest are sorted so
    // tests can compare whole listings.
    const HANDLE search = ::FindFirstFileW(w(path_ + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = utf8Of(entry.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // No sharing while writing, and CREATE_ALWAYS replaces any file. The handle is closed before a
    // failure throws.
    const HANDLE file = ::CreateFileW(w(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok =
        file != INVALID_HANDLE_VALUE &&
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    const HANDLE file = ::CreateFileW(w(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    // Reads 64-KiB chunks until a read fails or returns nothing; a failure partway returns the
    // bytes read so far.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(w(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Share mode 0 makes every other open of the file fail while this handle lives. A missing file
// gives INVALID_HANDLE_VALUE, and held() is false.
HeldFile::HeldFile(const std::string& path)
    : handle_(::CreateFileW(w(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
    if (held())
        ::CloseHandle(handle_);
}

bool HeldFile::held() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

bool OpenableForReading(const std::string& path) {
    // Shares both read and write, so only an open that denies readers makes this fail, which is
    // what the tests take as a held file.
    const HANDLE file =
        ::CreateFileW(w(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

Run RunCli(const std::vector<std::string>& arguments, const std::string& folder,
           unsigned codePage) {
    return RunProgram("kerbolo-cli.exe", arguments, folder, codePage);
}

Run RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, unsigned codePage) {
    return RunLine(program, commandLine(program, arguments, codePage), folder);
}

Run RunCliWide(const std::vector<std::wstring>& arguments, const std::string& folder) {
    return RunLine("kerbolo-cli.exe", WideCommandLine("kerbolo-cli.exe", arguments), folder);
}

Run RunLine(const std::string& program, const std::wstring& line, const std::string& folder) {
    // Beside the test's folders, so that a listing of the folder shows the action's files only.
    static int runs = 0;
    char base[MAX_PATH];
    const std::string prefix = std::string(base, ::GetTempPathA(MAX_PATH, base)) + "kerbolo-cli-" +
                               std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++runs);
    const std::string outPath = prefix + ".out", errPath = prefix + ".err";
    const HANDLE out = inheritable(outPath);
    const HANDLE err = inheritable(errPath);
    // The parent's copies are closed once the child has inherited them, and the outputs are read
    // only after the child has ended.
    const HANDLE process = start(line, folder, out, err, program);
    ::CloseHandle(out);
    ::CloseHandle(err);
    ::WaitForSingleObject(process, INFINITE);
    Run run;
    ::GetExitCodeProcess(process, &run.exitCode);
    ::CloseHandle(process);
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    ::DeleteFileW(w(outPath).c_str());
    ::DeleteFileW(w(errPath).c_str());
    return run;
}

Started::Started(const std::vector<std::string>& arguments, const std::string& folder)
    : process_(start(commandLine("kerbolo-cli.exe", arguments, CP_UTF8), folder,
                     ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE),
                     "kerbolo-cli.exe")) {}

Started::~Started() {
    if (running())
        ::TerminateProcess(process_, 1);
    ::CloseHandle(process_);
}

bool Started::running() const {
    // A zero timeout only tests whether the process has ended.
    return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

unsigned long Started::wait() {
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

} // namespace win_testing
