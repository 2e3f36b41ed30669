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

// Redirected, the bytes go as they are: the ANSI code page's, as the names' own. A console takes
// them as characters, whatever its code page, so the user reads what the names hold.
bool WriteText(std::FILE* stream, const std::string& text) {
    const HANDLE console = ::GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if ((stream != stdout && stream != stderr) || !isConsole(console))
        return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0 &&
               !std::ferror(stream);
    std::fflush(stream);
    const auto wide = platform::win32::Wide(text);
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

// What a character the ANSI code page has no place for looks like in a message: a question mark,
// never a best fit, which would show the name of another file.
std::string shownInCodePage(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                             nullptr, 0, "?", nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                          "?", nullptr);
    return bytes;
}

} // namespace

// The C runtime's argv is a best fit into the ANSI code page ("Ω" arrives as "O", a fullwidth
// backslash as a backslash): each argument is taken from the UTF-16 command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv, std::string& notHeld) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        auto bytes = platform::win32::Narrow(wide.get()[i]);
        if (!bytes) {
            bytes = shownInCodePage(wide.get()[i]);
            if (notHeld.empty())
                notHeld = *bytes;
        }
        arguments.push_back(*bytes);
    }
    return arguments;
}

// Windows takes the slash for a folder delimiter too; it becomes the backslash the path rules
// know (0x2F is never a byte of a double-byte character).
std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string NamesCodeSet() {
    return "CP" + std::to_string(::GetACP());
}

} // namespace cli
