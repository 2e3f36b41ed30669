// Renders the main window's pages in both languages and the About box to PNG files:
//   kerbolo-screenshots OUTPUT_FOLDER

#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "ui/Main.h"
#include "ui/about.h"

#include <QDir>
#include <cstdio>

namespace {

bool save(QWidget& widget, const QString& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    platform::Application app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    TMainf window;
    window.FormCreate();
    window.show();
    window.Edit1->setText(QStringLiteral("/home/user/video/movie.avi"));
    window.Edit4->setText(QStringLiteral("1400"));
    window.Edit2->setText(QStringLiteral("/home/user/video/movie.avi.3h0"));
    window.Edit3->setText(QStringLiteral("/home/user/video/movie.avi"));

    bool ok = true;
    for (const bool chinese : {false, true}) {
        chinese ? window.cn() : window.en();
        const QString language = chinese ? QStringLiteral("cn") : QStringLiteral("en");
        window.StatusPanel0->setText(window.SpeedButton2->property("hint").toString());
        window.PageControl1->setCurrentWidget(window.TabSheet1);
        ok &= save(window, folder, QStringLiteral("split-%1.png").arg(language));
        window.StatusPanel0->setText(window.SpeedButton5->property("hint").toString());
        window.PageControl1->setCurrentWidget(window.TabSheet2);
        ok &= save(window, folder, QStringLiteral("join-%1.png").arg(language));
    }

    TAboutBox about(&window);
    about.show();
    ok &= save(about, folder, QStringLiteral("about.png"));
    about.FormKeyDown(Qt::Key_Home, Qt::AltModifier);
    ok &= save(about, folder, QStringLiteral("about-photo.png"));
    return ok ? 0 : 1;
}
