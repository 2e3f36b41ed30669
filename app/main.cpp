// Kerbolo: start-up. The command line, the application object, the main window, the message
// loop; exit code 0 once the window has run, 128 + the signal's number when a stop signal ended it.
// Usage: Kerbolo [OPTION]... [FILE]

#include "ui/qt/Main.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "platform/qt/close_requests.h"
#include "platform/qt/stop_signals.h"
#include "ui/qt/application_title.h"
#include "ui/window_command_line.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    // Help, version and wrong usage need no display: they are answered before Qt starts.
    const window_rules::WindowCommandLine commandLine =
        window_rules::ParseWindowCommandLine(std::vector<std::string>(argv, argv + argc));
    std::fputs(commandLine.out.c_str(), stdout);
    std::fputs(commandLine.err.c_str(), stderr);
    if (commandLine.exitCode) {
        const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
        return written ? *commandLine.exitCode : 1;
    }
    // Past a file-size limit a write must fail and be cleaned up after, not kill the program
    // with a short piece on disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt sees the program's name only: every argument is the program's own, parsed above.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    platform::Application* application = nullptr;
    int status = 0;
    try {
        platform::Application app(qtArgc, qtArgv);
        TakeTitleFromExecutable(app);
        application = &app;
        TMainf Mainf;
        Mainf.FormCreate();
        // A file named on the command line (as the desktop passes one) fills the fields.
        Mainf.OpenCommandLine(commandLine.file);
        // INT, TERM and HUP close the window, which cancels an action and cleans up first.
        // Then every event loop ends, a box's own included, and so does any opened after it.
        const platform::StopSignalsClose stopSignals(
            &Mainf, [](int status) { QCoreApplication::exit(status); });
        // The close box too, while the progress window blocks the main window.
        platform::BlockedCloseRequests closeBox(&Mainf);
        Mainf.show();
        app.exec();
        // Ended by a stop signal: with the status the command line gives it.
        status = stopSignals.exitStatus();
        application = nullptr;
    } catch (const std::exception& error) {
        if (application)
            application->ShowException(error);
    }
    return status;
}
