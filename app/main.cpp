// Kerbolo: start-up. The application object, the main window, the message loop; exit code 0.

#include "ui/Main.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"

#include <exception>

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    platform::Application* application = nullptr;
    try {
        platform::Application app(argc, argv);
        application = &app;
        TMainf Mainf;
        Mainf.FormCreate();
        Mainf.show();
        app.exec();
        application = nullptr;
    } catch (const std::exception& error) {
        if (application)
            application->ShowException(error);
    }
    return 0;
}
