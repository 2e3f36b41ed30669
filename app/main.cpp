// Kerbolo: start-up. The application object, the main window, the message loop; exit code 0.
// Usage: Kerbolo [FILE]

#include "ui/Main.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "platform/qt/close_requests.h"
#include "platform/qt/stop_signals.h"

#include <csignal>
#include <exception>

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    // Past a file-size limit a write must fail and be cleaned up after, not kill the program
    // with a short piece on disk.
    std::signal(SIGXFSZ, SIG_IGN);
    platform::Application* application = nullptr;
    try {
        platform::Application app(argc, argv);
        application = &app;
        TMainf Mainf;
        Mainf.FormCreate();
        // A file named on the command line (as the desktop passes one) fills the fields.
        Mainf.OpenCommandLine(QCoreApplication::arguments());
        // INT, TERM and HUP close the window, which cancels an action and cleans up first.
        const platform::StopSignalsClose stopSignals(&Mainf);
        // The close box too, while the progress window blocks the main window.
        platform::BlockedCloseRequests closeBox(&Mainf);
        Mainf.show();
        app.exec();
        application = nullptr;
    } catch (const std::exception& error) {
        if (application)
            application->ShowException(error);
    }
    return 0;
}
