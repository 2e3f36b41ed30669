// Kerbolo on Windows: start-up. The command line, the main window, the message loop; exit code
// 0 once the window has run.
// Usage: Kerbolo.exe [OPTION]... [FILE]

#include "platform/error_text.h"
#include "platform/locale_facts.h"
#include "platform/name_text.h"
#include "texts/message.h"
#include "texts/texts.h"
#include "ui/win32/Main.h"
#include "ui/win32/application_title.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"
#include "ui/window_command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::vector<std::string> bytes; // as argv would have them: the ANSI code page's
    std::vector<std::string> utf8;  // the same as text, for what is said of them
    std::string notHeld;            // UTF-8: an argument that code page cannot hold
};

Arguments commandLineArguments() {
    Arguments arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int index = 0; wide && index < count; ++index) {
        const std::string utf8 = win32_ui::Utf8(wide[index]);
        const auto bytes = platform::NameFromUtf8(utf8);
        // The program's own path (the first) is no name the user gave: it may be anywhere.
        if (!bytes && index > 0 && arguments.notHeld.empty())
            arguments.notHeld = utf8;
        arguments.bytes.push_back(bytes.value_or(utf8));
        arguments.utf8.push_back(utf8);
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    platform::ReadLocaleFacts();
    const Arguments arguments = commandLineArguments();
    const std::wstring& applicationTitle = win32_ui::ApplicationTitle();
    // Help, version and wrong usage are answered in a box: a window program has no console.
    const window_rules::WindowCommandLine commandLine =
        window_rules::ParseWindowCommandLine(arguments.bytes);
    if (commandLine.exitCode) {
        // Said with the arguments as text: an option's code page bytes ("--\xE9") are no UTF-8,
        // and the box showed nothing of them.
        const window_rules::WindowCommandLine told =
            window_rules::ParseWindowCommandLine(arguments.utf8);
        const bool wrong = !told.err.empty();
        ::MessageBoxW(nullptr, win32_ui::Wide(wrong ? told.err : told.out).c_str(),
                      applicationTitle.c_str(), MB_OK | (wrong ? MB_ICONERROR : 0));
        return *commandLine.exitCode;
    }
    try {
        TMainf Mainf;
        Mainf.FormCreate();
        // A file named on the command line (as Explorer passes one) fills the fields; one whose
        // name the code page cannot hold is refused as the command line refuses it.
        if (!arguments.notHeld.empty())
            ::MessageBoxW(nullptr,
                          win32_ui::Wide(texts::Plain(texts::RefusalOfName(
                                             texts::English(), texts::NameRefusal::NotInCodeSet,
                                             arguments.notHeld, platform::NameCodeSet())))
                              .c_str(),
                          applicationTitle.c_str(), MB_OK);
        else
            Mainf.OpenCommandLine(commandLine.file);
        Mainf.Show(show);
        win32_ui::RunMessageLoop();
    } catch (const std::exception& error) {
        ::MessageBoxW(nullptr, win32_ui::Wide(platform::ErrorBoxText(error.what())).c_str(),
                      applicationTitle.c_str(), MB_OK | MB_ICONERROR);
    }
    return 0;
}
