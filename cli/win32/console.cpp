#include "cli/console.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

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
    return handle == nullptr ? platform::InvalidHandle
                             : reinterpret_cast<platform::FileHandle>(handle);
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

} // namespace cli
