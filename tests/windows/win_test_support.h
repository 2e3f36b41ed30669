#pragma once
// Test helpers on the system's own functions (the W forms: names are UTF-8 here, as the program
// keeps them), independent of the platform layer under test.

#include "pattern_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win_testing {

// A name (UTF-8) as the system's W functions take it, and back.
std::wstring WideName(const std::string& utf8);
std::string Utf8Name(const std::wstring& wide);
bool MakeFolder(const std::string& path);

// A fresh folder under the user's temporary folder, removed with what it holds afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Every name in the folder, hidden ones too, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

using testing_support::PatternBytes;
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);

// Holds a file open without sharing, as another program may: every other opener is refused.
class HeldFile {
public:
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const;

private:
    void* handle_;
};

// Whether another program could open the file for reading now.
bool OpenableForReading(const std::string& path);

struct Run {
    unsigned long exitCode = 0;
    std::string out, err;
};
// Runs kerbolo-cli.exe (beside this test program) with `arguments`, in `folder`, and waits. The
// arguments are UTF-8, or bytes of `codePage` (0: the ANSI code page), as the UTF-16 command line
// a shell builds.
Run RunCli(const std::vector<std::string>& arguments, const std::string& folder,
           unsigned codePage = 65001);
// The same for another program beside this test program.
Run RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, unsigned codePage = 65001);
// kerbolo-cli.exe with UTF-16 arguments as they are (a lone surrogate too).
Run RunCliWide(const std::vector<std::wstring>& arguments, const std::string& folder);
// `program` (beside this test program) with the whole command line `line`.
Run RunLine(const std::string& program, const std::wstring& line, const std::string& folder);
// The command line of `program` beside this test program with each argument quoted.
std::wstring WideCommandLine(const std::string& program,
                             const std::vector<std::wstring>& arguments);

// A process started and not waited for.
class Started {
public:
    Started(const std::vector<std::string>& arguments, const std::string& folder);
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool running() const;
    unsigned long wait();

private:
    void* process_;
};

} // namespace win_testing
