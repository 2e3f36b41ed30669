/*
 * Starts kerbolo-cli as a forked child in the given folder, with standard output and error sent to
 * files in a capture folder of its own, and with the environment, resource limits and user from
 * CliSetup applied in the child before exec. finish waits for the child, marks it as reaped and
 * reads both captures back. The destructor kills and reaps any child that finish never waited for.
 * RunCli is construction followed at once by finish.
 */
#include "cli_runner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli_testing {

CliProcess::CliProcess(const testing_support::TempFolder& folder,
                       const std::vector<std::string>& arguments, const CliSetup& setup) {
    const std::string outPath = captures_ / "stdout", errPath = captures_ / "stderr";
    const std::string stdoutPath = setup.standardOutput.empty() ? outPath : setup.standardOutput;
    // Another user may not reach the build folder (a checkout inside a private folder): that
    // user runs a copy from a folder anyone may enter.
    std::string program = KERBOLO_CLI;
    // For another user the binary is copied into the capture folder, which is then made enterable,
    // but not listable, by group and others.
    if (setup.user != 0) {
        program = captures_ / "kerbolo-cli";
        std::filesystem::copy_file(KERBOLO_CLI, program);
        std::filesystem::permissions(captures_.path(), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_exec);
    }
    // The parent returns with the pid. Everything below runs only in the child, which leaves by
    // _exit so that the test process's atexit handlers and stdio buffers do not run a second time.
    pid_ = ::fork();
    if (pid_ != 0)
        return;
    if (::chdir(folder.path().c_str()) != 0)
        ::_exit(126);
    ::setenv("LC_ALL", "C", 1); // a full stop as decimal separator, whatever the machine's
    for (const auto& [name, value] : setup.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    ::dup2(::open(stdoutPath.c_str(),
                  O_WRONLY | O_CREAT | (setup.appendToStandardOutput ? O_APPEND : O_TRUNC), 0644),
           1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (setup.closeStandardOutput)
        ::close(1);
    if (setup.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                           static_cast<rlim_t>(setup.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.openFileLimit >= 0) {
        // Descriptors the test process left open would count against the limit.
        ::closefrom(3);
        const rlimit limit{static_cast<rlim_t>(setup.openFileLimit),
                           static_cast<rlim_t>(setup.openFileLimit)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Group before user: once setuid has dropped root, the process may no longer change its group.
    // The same number serves as uid and gid.
    if (setup.user != 0 && (::setgid(setup.user) != 0 || ::setuid(setup.user) != 0))
        ::_exit(126);
    std::vector<char*> argv{program.data()};
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void CliProcess::signal(int number) const {
    ::kill(pid_, number);
}

CliRun CliProcess::finish() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // With pid_ at -1 the destructor neither kills nor waits a second time.
    pid_ = -1;
    // A process killed before it set up its streams has no capture files.
    const auto captured = [](const std::string& path) {
        return ::access(path.c_str(), F_OK) == 0 ? testing_support::ReadFile(path) : "";
    };
    // Anything but a normal exit, a signal above all, becomes -1; otherwise the exit code is kept.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, captured(captures_ / "stdout"),
            captured(captures_ / "stderr")};
}

CliRun RunCli(const testing_support::TempFolder& folder, const std::vector<std::string>& arguments,
              const CliSetup& setup) {
    return CliProcess(folder, arguments, setup).finish();
}

CliSetup GbkLocale(const testing_support::TempFolder& locales) {
    CliSetup gbk;
    const std::string compile =
        "localedef -i zh_CN -f GBK '" + (locales / "zh_CN.GBK") + "' >/dev/null 2>&1";
    if (std::system(compile.c_str()) == 0)
        gbk.environment = {{"LOCPATH", locales.path().string()}, {"LC_ALL", "zh_CN.GBK"}};
    return gbk;
}

} // namespace cli_testing
