#pragma once
// Test helpers on the system's own functions (ANSI forms: names are the ANSI code page's bytes),
// independent of the platform layer under test.

#include "pattern_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win_testing {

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
// arguments are bytes of the ANSI code page, or of `codePage` (65001: UTF-8, for characters that
// code page has no place for).
Run RunCli(const std::vector<std::string>& arguments, const std::string& folder,
           unsigned codePage = 0);
// The same for another program beside this test program.
Run RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, unsigned codePage = 0);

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
