#pragma once
// Runs the built kerbolo-cli as a real process: in a folder, with its output captured in files,
// optionally as another user, in the background, with its standard output elsewhere.

#include "temp_folder.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace cli_testing {

struct CliRun {
    int status = -1; // exit status, or -1 when a signal ended the process
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct CliSetup {
    Environment environment;
    uid_t user = 0;             // 0: as the test runs; else that user and group
    std::string standardOutput; // a path to write standard output to instead of capturing it
    bool closeStandardOutput = false;
    bool appendToStandardOutput = false; // as the shell's `>>`
    long fileSizeLimit = -1;             // RLIMIT_FSIZE in bytes, as `ulimit -f`; -1: none
    long openFileLimit = -1;             // RLIMIT_NOFILE, as `ulimit -n`; -1: none
};

class CliProcess {
public:
    CliProcess(const testing_support::TempFolder& folder, const std::vector<std::string>& arguments,
               const CliSetup& setup = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    CliRun finish();

private:
    testing_support::TempFolder captures_;
    pid_t pid_ = -1;
};

// A run under zh_CN.GBK, with the locale compiled into `locales` for the tests alone (LOCPATH),
// whatever the machine has. Empty environment when localedef fails.
CliSetup GbkLocale(const testing_support::TempFolder& locales);

// Runs to the end, in the foreground.
CliRun RunCli(const testing_support::TempFolder& folder, const std::vector<std::string>& arguments,
              const CliSetup& setup = {});

} // namespace cli_testing
