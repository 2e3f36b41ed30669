#include "cli/console.h"

#include "platform/locale_facts.h"

#include <csignal>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

namespace cli {

void PrepareStandardStreams() {
    // Holding a closed stream's number with a descriptor that takes no writes keeps files away
    // and still lets the message's write fail.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDONLY) != fd)
            break;
    std::signal(SIGXFSZ, SIG_IGN);
}

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

platform::FileHandle StandardOutputHandle() {
    return STDOUT_FILENO;
}

bool WriteText(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0 &&
           !std::ferror(stream);
}

// The bytes of the command line are the names' own.
std::vector<std::string> CommandLineArguments(int argc, char** argv, std::string&) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string NativePath(std::string path) {
    return path;
}

std::string NamesCodeSet() {
    return ::nl_langinfo(CODESET);
}

} // namespace cli
