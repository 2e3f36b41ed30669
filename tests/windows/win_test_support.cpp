#include "win_test_support.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace win_testing {
namespace {

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\'));
}

HANDLE inheritable(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring wideIn(unsigned codePage, const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    return wide;
}

// The UTF-16 command line, as a shell gives it: the program beside this one, then each argument
// quoted, its bytes taken in `codePage`.
std::wstring commandLine(const std::string& program, const std::vector<std::string>& arguments,
                         unsigned codePage) {
    std::wstring line = wideIn(CP_ACP, "\"" + programFolder() + "\\" + program + "\"");
    for (const std::string& argument : arguments)
        line += L" \"" + wideIn(codePage, argument) + L"\"";
    return line;
}

// Started with the UTF-16 command line, as a shell starts programs.
HANDLE start(const std::vector<std::string>& arguments, const std::string& folder, HANDLE out,
             HANDLE err, unsigned codePage = CP_ACP,
             const std::string& program = "kerbolo-cli.exe") {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine(program, arguments, codePage);
    const std::wstring wideFolder = wideIn(CP_ACP, folder);
    // Wine now and then answers a start with an internal error (1359) while it is busy with
    // processes just ended: tried again, a few times, before the test is failed for it.
    for (int attempt = 0;; ++attempt) {
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wideFolder.c_str(), &startup, &process))
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 4)
            throw std::runtime_error("cannot start " + program + " in " + folder + ": error " +
                                     std::to_string(error));
        ::Sleep(200);
    }
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

} // namespace

TempFolder::TempFolder() {
    char base[MAX_PATH];
    const DWORD length = ::GetTempPathA(MAX_PATH, base);
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
        const std::string path =
            std::string(base, length) + "kerbolo-test-" + std::to_string(random() % 100000000);
        if (::CreateDirectoryA(path.c_str(), nullptr))
            path_ = path;
    }
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    // Through the wide names: the narrow ones of a name outside the code page reach nothing.
    wchar_t wide[MAX_PATH];
    const int length = ::MultiByteToWideChar(CP_ACP, 0, path_.c_str(), -1, wide, MAX_PATH);
    std::error_code ignored;
    if (length > 0)
        std::filesystem::remove_all(std::filesystem::path(wide), ignored);
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileA((path_ + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HeldFile::HeldFile(const std::string& path)
    : handle_(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
    if (held())
        ::CloseHandle(handle_);
}

bool HeldFile::held() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

bool OpenableForReading(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
    // Beside the test's folders, so that a listing of the folder shows the action's files only.
    static int runs = 0;
    char base[MAX_PATH];
    const std::string prefix = std::string(base, ::GetTempPathA(MAX_PATH, base)) + "kerbolo-cli-" +
                               std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++runs);
    const std::string outPath = prefix + ".out", errPath = prefix + ".err";
    const HANDLE out = inheritable(outPath);
    const HANDLE err = inheritable(errPath);
    const HANDLE process = start(arguments, folder, out, err, codePage, program);
    ::CloseHandle(out);
    ::CloseHandle(err);
    ::WaitForSingleObject(process, INFINITE);
    Run run;
    ::GetExitCodeProcess(process, &run.exitCode);
    ::CloseHandle(process);
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    ::DeleteFileA(outPath.c_str());
    ::DeleteFileA(errPath.c_str());
    return run;
}

Started::Started(const std::vector<std::string>& arguments, const std::string& folder)
    : process_(start(arguments, folder, ::GetStdHandle(STD_OUTPUT_HANDLE),
                     ::GetStdHandle(STD_ERROR_HANDLE))) {}

Started::~Started() {
    if (running())
        ::TerminateProcess(process_, 1);
    ::CloseHandle(process_);
}

bool Started::running() const {
    return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

unsigned long Started::wait() {
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

} // namespace win_testing
