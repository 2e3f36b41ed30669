// Kerbolo on Windows: start-up. The command line, the main window, the message loop; exit code
// 0 once the window has run.
// Usage: Kerbolo.exe [OPTION]... [FILE]

#include "platform/error_text.h"
#include "platform/locale_facts.h"
#include "platform/win32/wide_text.h"
#include "texts/texts.h"
#include "ui/win32/Main.h"
#include "ui/win32/controls.h"
#include "ui/win32/field_text.h"
#include "ui/win32/message_box.h"
#include "ui/win32/message_loop.h"
#include "ui/window_command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::vector<std::string> utf8; // as the names are kept: UTF-8, every character Windows takes
    std::wstring notHeld;          // an argument with a lone surrogate, which is no character
};

Arguments commandLineArguments() {
    Arguments arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int index = 0; wide && index < count; ++index) {
        // The program's own path (the first) is no name the user gave: it may be anywhere.
        if (index > 0 && arguments.notHeld.empty() &&
            platform::win32::HasLoneSurrogate(wide[index]))
            arguments.notHeld = wide[index];
        arguments.utf8.push_back(win32_ui::Utf8(wide[index]));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    platform::ReadLocaleFacts();
    const Arguments arguments = commandLineArguments();
    // Help, version and wrong usage are answered in a box: a window program has no console.
    const window_rules::WindowCommandLine commandLine =
        window_rules::ParseWindowCommandLine(arguments.utf8);
    if (commandLine.exitCode) {
        if (!commandLine.err.empty())
            win32_ui::ShowError(nullptr, commandLine.err);
        else
            win32_ui::ShowMessage(nullptr, commandLine.out);
        return *commandLine.exitCode;
    }
    try {
        TMainf Mainf;
        Mainf.FormCreate();
        // A file named on the command line (as Explorer passes one) fills the fields; one with a
        // lone surrogate is refused as the command line refuses it.
        if (!arguments.notHeld.empty())
            win32_ui::ShowMessage(nullptr,
                                  win32_ui::RefusalOfUnicode(arguments.notHeld, texts::English()));
        else
            Mainf.OpenCommandLine(commandLine.file);
        Mainf.Show(show);
        win32_ui::RunMessageLoop();
    } catch (const std::exception& error) {
        win32_ui::ShowError(nullptr, platform::ErrorBoxText(error.what()));
    }
    return 0;
}
