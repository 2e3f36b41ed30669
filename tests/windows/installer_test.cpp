// The 64-bit installer as a user runs it, silently (/S): what it installs (the staged files, the
// uninstaller), the Start-menu shortcuts and their working folder, the entry in Add/Remove
// Programs, the association of .3h0 as the shell resolves it, the installed kerbolo-cli.exe
// running; then the uninstaller, after which nothing of it is left. The installer and the
// staged folder it was built from are named by KERBOLO_SETUP and KERBOLO_STAGE.

#include "window_driving.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

#define KERBOLO_WIDEN(text) L##text
#define KERBOLO_WIDE(text) KERBOLO_WIDEN(text)
#define KERBOLO_WIDE_VERSION KERBOLO_WIDE(KERBOLO_VERSION)

const wchar_t* const uninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kerbolo";

std::wstring environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::wstring(value, value + std::strlen(value)) : std::wstring{};
}

fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    ::CoTaskMemFree(path);
    return result;
}

// A string value of HKEY_LOCAL_MACHINE; "(none)" where there is none.
std::wstring machineValue(const std::wstring& key, const wchar_t* name) {
    wchar_t value[1024];
    DWORD bytes = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                       &bytes) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

bool machineKeyExists(const std::wstring& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(opened);
    return true;
}

struct Finished {
    DWORD exitCode = 99;
    std::string out;
};

// Runs `command` and waits for it and every process it starts (the uninstaller copies itself
// away, starts the copy and returns at once: the copy does the work). Standard output and
// errors go to a file: a Wine service the program starts would hold a pipe open.
Finished run(std::wstring command, const fs::path& outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output =
        ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = startup.hStdError = output;
    PROCESS_INFORMATION process{};
    Finished finished;
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                         &process)) {
        const bool inJob = ::AssignProcessToJobObject(job, process.hProcess);
        ::ResumeThread(process.hThread);
        if (::WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process.hProcess, &finished.exitCode);
        for (int i = 0; inJob && i < 3000; ++i) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                             sizeof accounting, nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    ::CloseHandle(job);
    ::CloseHandle(output);
    std::ifstream in(outputFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    finished.out = text.str();
    return finished;
}

struct Ended {
    std::wstring title; // the window's, while it ran
    DWORD exitCode = 99;
};

// Starts the window program in `folder`, as its shortcut does, and ends it as a user would:
// File > Exit, by its command (200); another process's menu is not this one's to read.
Ended startAndExit(const fs::path& program, const fs::path& folder) {
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Ended ended;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process))
        return ended;
    if (HWND window = win_driving::WindowOfProcess(process.dwProcessId, L"TMainf")) {
        wchar_t title[64] = {};
        ::GetWindowTextW(window, title, 64);
        ended.title = title;
        constexpr WORD FileExit = 200;
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(FileExit, 0), 0);
    }
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &ended.exitCode);
    else
        ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return ended;
}

std::wstring quoted(const fs::path& path) {
    return L"\"" + path.wstring() + L"\"";
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::wstring> namesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

struct Shortcut {
    std::wstring target, workingFolder;
};

Shortcut readShortcut(const fs::path& path) {
    Shortcut shortcut;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return shortcut;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            wchar_t text[MAX_PATH] = L"";
            if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
                shortcut.target = text;
            if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                shortcut.workingFolder = text;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

// The shell's own answer: the command Explorer runs to open a file of `ending`.
std::wstring openCommand(const wchar_t* ending) {
    wchar_t command[1024];
    DWORD length = MAX_PATH;
    if (FAILED(
            ::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, ending, L"open", command, &length)))
        return L"(none)";
    return command;
}

class WinInstaller : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_FALSE(setup.empty()) << "KERBOLO_SETUP names no installer";
        ASSERT_TRUE(fs::is_regular_file(setup)) << setup;
        ASSERT_TRUE(fs::is_directory(stage)) << stage;
        ASSERT_FALSE(programFiles.empty());
        ASSERT_FALSE(startMenu.empty());
        // What a failed earlier run left installed goes first.
        if (fs::exists(installed / L"uninstall.exe"))
            uninstall();
        ASSERT_FALSE(fs::exists(installed)) << "Kerbolo is installed before the test";
    }
    void TearDown() override { ::CoUninitialize(); }

    void uninstall() {
        const std::wstring command = machineValue(uninstallKey, L"QuietUninstallString");
        const Finished finished =
            run(command == L"(none)" ? quoted(installed / L"uninstall.exe") + L" /S" : command,
                work / L"uninstall.txt");
        EXPECT_EQ(finished.exitCode, 0u) << finished.out;
    }

    fs::path setup = environment("KERBOLO_SETUP");
    fs::path stage = environment("KERBOLO_STAGE");
    fs::path programFiles = knownFolder(FOLDERID_ProgramFiles);
    fs::path installed = programFiles / L"Kerbolo";
    fs::path startMenu = knownFolder(FOLDERID_CommonPrograms) / L"Kerbolo";
    fs::path work = fs::temp_directory_path();
};

TEST_F(WinInstaller, InstallsRegistersRunsAndUninstallsLeavingNothing) {
    const Finished install = run(quoted(setup) + L" /S", work / L"setup.txt");
    ASSERT_EQ(install.exitCode, 0u) << install.out;

    // The staged files byte for byte, and the uninstaller; nothing else.
    std::vector<std::wstring> expected = namesIn(stage);
    for (const wchar_t* name :
         {L"Kerbolo.exe", L"kerbolo-cli.exe", L"ReadmeEN.htm", L"ReadmeCN.htm", L"LICENSE.txt"})
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end())
            << "not staged: " << fs::path(name);
    expected.push_back(L"uninstall.exe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(installed), expected);
    for (const std::wstring& name : namesIn(stage))
        EXPECT_TRUE(bytesOf(installed / name) == bytesOf(stage / name)) << fs::path(name);

    // Shortcuts to the window program and the help documents, started in the install folder.
    const std::pair<const wchar_t*, const wchar_t*> shortcuts[] = {
        {L"Kerbolo.lnk", L"Kerbolo.exe"},
        {L"Kerbolo Help.lnk", L"ReadmeEN.htm"},
        {L"Kerbolo \u5e2e\u52a9.lnk", L"ReadmeCN.htm"}};
    for (const auto& [name, document] : shortcuts) {
        ASSERT_TRUE(fs::is_regular_file(startMenu / name)) << fs::path(name);
        const Shortcut shortcut = readShortcut(startMenu / name);
        EXPECT_EQ(fs::path(shortcut.target), installed / document);
        EXPECT_EQ(fs::path(shortcut.workingFolder), installed);
    }

    // Add/Remove Programs.
    EXPECT_EQ(machineValue(uninstallKey, L"DisplayName"), L"Kerbolo " KERBOLO_WIDE_VERSION);
    EXPECT_EQ(machineValue(uninstallKey, L"DisplayVersion"), KERBOLO_WIDE_VERSION);
    EXPECT_EQ(fs::path(machineValue(uninstallKey, L"InstallLocation")), installed);
    EXPECT_EQ(machineValue(uninstallKey, L"UninstallString"), quoted(installed / L"uninstall.exe"));
    EXPECT_EQ(machineValue(uninstallKey, L"DisplayIcon"),
              (installed / L"Kerbolo.exe").wstring() + L",0")
        << "the program's icon";

    // Explorer's context menu of every file, in the language of the installation (the system's),
    // opens the window with the file, which fills the page for it as its command line does.
    const std::wstring verb = L"Software\\Classes\\*\\shell\\Kerbolo";
    const std::wstring verbText = environment("KERBOLO_INSTALLER_LANGUAGE") == L"cn"
                                      ? L"\u7528 Kerbolo \u5206\u5272\u6216\u5408\u5e76"
                                      : L"Split or join with Kerbolo";
    EXPECT_EQ(machineValue(verb, L"MUIVerb"), verbText);
    EXPECT_EQ(machineValue(verb, nullptr), verbText);
    EXPECT_EQ(machineValue(verb, L"Icon"), (installed / L"Kerbolo.exe").wstring() + L",0");
    EXPECT_EQ(machineValue(verb + L"\\command", nullptr),
              quoted(installed / L"Kerbolo.exe") + L" \"%1\"");

    // A set's first piece opens in the window program, with the piece's name.
    EXPECT_EQ(machineValue(L"Software\\Classes\\.3h0", nullptr), L"Kerbolo.Piece");
    EXPECT_EQ(openCommand(L".3h0"), quoted(installed / L"Kerbolo.exe") + L" \"%1\"");
    EXPECT_EQ(openCommand(L".3h1"), L"(none)") << "only the first piece starts a join";

    // The installed programs run: the window until File > Exit ends it with 0.
    const Ended window = startAndExit(installed / L"Kerbolo.exe", installed);
    EXPECT_EQ(window.title, L"Kerbolo");
    EXPECT_EQ(window.exitCode, 0u);
    const Finished version =
        run(quoted(installed / L"kerbolo-cli.exe") + L" --version", work / L"version.txt");
    EXPECT_EQ(version.exitCode, 0u) << version.out;
    EXPECT_NE(version.out.find(KERBOLO_VERSION), std::string::npos) << version.out;

    uninstall();
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_FALSE(fs::exists(startMenu)) << "the Start-menu folder is left";
    EXPECT_FALSE(machineKeyExists(uninstallKey)) << "the Add/Remove Programs entry is left";
    EXPECT_FALSE(machineKeyExists(L"Software\\Classes\\Kerbolo.Piece"));
    EXPECT_FALSE(machineKeyExists(verb)) << "the context-menu entry is left";
    EXPECT_FALSE(machineKeyExists(L"Software\\Classes\\.3h0"));
    EXPECT_EQ(openCommand(L".3h0"), L"(none)");
}

// Another program that has taken .3h0 since keeps it when Kerbolo is uninstalled.
TEST_F(WinInstaller, AnAssociationTakenSinceIsLeftToItsNewOwner) {
    const Finished install = run(quoted(setup) + L" /S", work / L"setup.txt");
    ASSERT_EQ(install.exitCode, 0u) << install.out;
    const std::wstring ending = L"Software\\Classes\\.3h0";
    const wchar_t other[] = L"Other.Piece";
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, ending.c_str(), nullptr, REG_SZ, other, sizeof other),
        ERROR_SUCCESS);
    uninstall();
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_EQ(machineValue(ending, nullptr), other);
    EXPECT_FALSE(machineKeyExists(L"Software\\Classes\\Kerbolo.Piece"));
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, ending.c_str());
}

} // namespace
