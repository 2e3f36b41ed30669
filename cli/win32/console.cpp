#include "cli/console.h"

#include "platform/win32/native_handle.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <memory>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace cli {
namespace {

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

} // namespace

// Handles are not numbered here: a closed standard stream hands its place to no file, and there
// is no signal for a file-size limit.
void PrepareStandardStreams() {}

bool ErrorIsTerminal() {
    return isConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

platform::FileHandle StandardOutputHandle() {
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return handle == nullptr ? platform::InvalidHandle : platform::win32::Ours(handle);
}

// Texts and names are UTF-8 (platform/win32/wide_text.h). A console is written in UTF-16
// (WriteConsoleW), so it shows every character whatever its code page; redirected to a file or a
// pipe, the UTF-8 bytes go as they are: the one encoding that holds every name, and what current
// tools read (the console's code page would lose the names it cannot hold).
bool WriteText(std::FILE* stream, const std::string& text) {
    const HANDLE console = ::GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if ((stream != stdout && stream != stderr) || !isConsole(console))
        return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0 &&
               !std::ferror(stream);
    std::fflush(stream);
    const auto wide = platform::win32::WideIn(CP_UTF8, text);
    if (!wide)
        return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
    for (std::size_t done = 0; done < wide->size();) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(wide->size() - done, 8192));
        if (!::WriteConsoleW(console, wide->data() + done, size, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

namespace {

// A name as a message shows it: a lone surrogate as U+FFFD.
std::string shown(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

} // namespace

// The C runtime's argv is a best fit into the ANSI code page ("Ω" arrives as "O", a fullwidth
// backslash as a backslash): each argument is taken from the UTF-16 command line instead, in
// UTF-8, which holds every character. One with a lone surrogate, no character at all, is refused.
std::vector<std::string> CommandLineArguments(int argc, char** argv, std::string& notHeld) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = wide.get()[i];
        if (platform::win32::HasLoneSurrogate(argument) && notHeld.empty())
            notHeld = shown(argument);
        arguments.push_back(shown(argument));
    }
    return arguments;
}

// Windows takes the slash for a folder delimiter too; it becomes the backslash the path rules
// know (0x2F is never a byte of a UTF-8 character's).
std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Every name Windows takes is Unicode; a lone surrogate is the one thing it cannot hold.
std::string NamesCodeSet() {
    return "Unicode";
}

} // namespace cli
