// Renders the main window's pages and the progress window in both languages and the About box
// to PNG files:
//   kerbolo-screenshots OUTPUT_FOLDER

#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "ui/qt/Main.h"
#include "ui/qt/about.h"
#include "ui/qt/application_title.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Pending events are processed first so a page, language or text change just made is painted
// before the grab. Prints "wrote" or "FAILED" with the path and returns whether the PNG was saved,
// which callers fold into the exit status.
bool save(QWidget& widget, const QString& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// Runs a real split slowed down enough to show the progress window, saves the window once it
// has been up a while, and cancels the split.
bool saveProgress(TMainf& window, const QString& folder, const QString& name) {
    // The temporary folder and the file in it are removed when the function returns. The file is
    // 200 MiB (200 << 20 bytes) made by resizing, so a 1024 KB split of it has many steps.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("movie.avi"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64{200} << 20))
        return false;
    file.close();
    window.PageControl1->setCurrentWidget(window.TabSheet1);
    // These texts are put back at the end, so later pictures show the sample paths again.
    const QString edit1 = window.Edit1->text(), edit4 = window.Edit4->text();
    window.Edit1->setText(source);
    window.Edit4->setText(QStringLiteral("1024"));
    // The hook holds a 20 ms sleep for as long as the split runs, slowing it enough to be caught
    // on screen, and is cleared afterwards.
    window.AfterProgressForTests = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };

    bool saved = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    // The timer keeps firing while the click below runs. A message box is answered; the progress
    // dialog is grabbed once, after it is visible and 1.8 s have passed, and then its button
    // cancels the split.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Ok)->click(); // "Cancelled."
            return;
        }
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("ProgressDialog"));
        if (saved || !progress || !progress->isVisible() || clock.elapsed() < 1800)
            return;
        saved = save(*progress, folder, name);
        progress->findChild<QPushButton*>()->click();
    });
    poll.start(20);
    // The poll does its work while this click runs; the hook and the fields are reset only after
    // it returns.
    window.SpeedButton2->click();
    window.AfterProgressForTests = {};
    window.Edit1->setText(edit1);
    window.Edit4->setText(edit4);
    return saved;
}

// Opens the split page's file dialog, saves it once it is up, and closes it.
bool saveOpenDialog(TMainf& window, const QString& folder, const QString& name) {
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        QElapsedTimer settle; // the folder's listing arrives in the background
        settle.start();
        // Events keep being processed for half a second so the listing fills the dialog before the
        // grab.
        while (settle.elapsed() < 500)
            QApplication::processEvents();
        saved = save(*dialog, folder, name);
        // Rejecting closes the dialog, which lets the click below return.
        dialog->reject();
    });
    poll.start(20);
    window.SpeedButton1->click();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    platform::Application app(argc, argv);
    TakeTitleFromExecutable(app);
    // Without an argument the pictures go to the current folder; mkpath makes missing parents and
    // accepts an existing folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    TMainf window;
    window.FormCreate();
    window.show();
    // Sample paths that need not exist: the page pictures show only the fields' texts.
    window.Edit1->setText(QStringLiteral("/home/user/video/movie.avi"));
    window.Edit4->setText(QStringLiteral("1400"));
    window.Edit2->setText(QStringLiteral("/home/user/video/movie.avi.3h0"));
    window.Edit3->setText(QStringLiteral("/home/user/video/movie.avi"));

    bool ok = true;
    // English first, then Chinese; each language gives the split page, the join page and the
    // progress window.
    for (const bool chinese : {false, true}) {
        chinese ? window.cn() : window.en();
        const QString language = chinese ? QStringLiteral("cn") : QStringLiteral("en");
        // The status panel shows the hint of each page's main button, as hovering it would.
        window.StatusPanel0->setText(window.SpeedButton2->property("hint").toString());
        window.PageControl1->setCurrentWidget(window.TabSheet1);
        ok &= save(window, folder, QStringLiteral("split-%1.png").arg(language));
        window.StatusPanel0->setText(window.SpeedButton5->property("hint").toString());
        window.PageControl1->setCurrentWidget(window.TabSheet2);
        ok &= save(window, folder, QStringLiteral("join-%1.png").arg(language));
        // `ok` stays false once any picture fails, which makes the exit code 1.
        ok &= saveProgress(window, folder, QStringLiteral("progress-%1.png").arg(language));
    }

    // The file dialog in Chinese, from the folder of the file in the field; the focus on a
    // button, as the keyboard puts it there.
    QTemporaryDir videos;
    QDir(videos.path()).mkpath(QStringLiteral("视频"));
    // Empty files: only their names matter for the dialog's listing.
    for (const char* file : {"视频/movie.avi", "视频/movie.avi.3h0", "视频/movie.avi.3h1"})
        QFile(videos.filePath(QString::fromUtf8(file))).open(QIODevice::WriteOnly);
    window.cn();
    window.PageControl1->setCurrentWidget(window.TabSheet1);
    window.Edit1->setText(videos.filePath(QStringLiteral("视频/movie.avi")));
    ok &= saveOpenDialog(window, folder, QStringLiteral("open-dialog-cn.png"));
    window.en();
    window.Edit1->setText(QStringLiteral("/home/user/video/movie.avi"));
    // The main window is active again and focus sits on a button after the dialog has closed.
    window.activateWindow();
    window.SpeedButton2->setFocus(Qt::TabFocusReason);
    window.StatusPanel0->clear();
    ok &= save(window, folder, QStringLiteral("focus-en.png"));

    TAboutBox about(&window);
    about.show();
    ok &= save(about, folder, QStringLiteral("about.png"));
    // Alt+Home is sent straight to the box's key handler to reveal the photograph for the second
    // picture.
    about.FormKeyDown(Qt::Key_Home, Qt::AltModifier);
    ok &= save(about, folder, QStringLiteral("about-photo.png"));
    return ok ? 0 : 1;
}
