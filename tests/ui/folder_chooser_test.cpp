// The folder chooser in real folders: what it lists, and that a folder of many files beside the
// folders neither slows it nor keeps it busy.

#include "modal_driver.h"
#include "platform/qt/folder_chooser.h"
#include "temp_folder.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::TempFolder;
using testing_support::WriteFile;
using ui_test::WhenModal;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The names the tree shows under `parent`, in its order.
QStringList NamesUnder(const QAbstractItemModel* model, const QModelIndex& parent) {
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    return names;
}

// CPU time this process has used so far, all its threads, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void MakeEmptyFiles(const std::string& folder, int count) {
    for (int n = 0; n < count; ++n) {
        const std::string name = folder + "/movie.avi.3h" + std::to_string(n);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, name.c_str());
        ::close(fd);
    }
}

} // namespace

class FolderChooserTest : public QObject {
    Q_OBJECT

private slots:
    void listsOnlyFoldersInTheOrderOfTheirNames();
    void aFolderOfManyFilesIsListedAtOnceAndLeavesTheChooserIdle();
    void aNewFolderIsNamedInPlaceNeverOverAnother();
};

void FolderChooserTest::listsOnlyFoldersInTheOrderOfTheirNames() {
    TempFolder folder;
    for (const char* name : {"gamma 10", "Beta", "gamma 9", "alpha", ".hidden", "alpha/inner"})
        std::filesystem::create_directories(folder / name);
    WriteFile(folder / "file.txt", "x");
    std::filesystem::create_directory_symlink(folder / "alpha", folder / "link to alpha");
    std::filesystem::create_symlink(folder / "file.txt", folder / "link to file");
    std::filesystem::create_symlink(folder / "nowhere", folder / "broken link");
    QCOMPARE(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    platform::FolderChooserOptions options;
    options.openAt = q(folder.path().string());
    struct Seen {
        QStringList names, underLink;
        QString typedPath;
        bool okEnabled = false;
    };
    auto seen = std::make_shared<Seen>();
    WhenModal<QDialog>([seen](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        const QModelIndex at = tree->currentIndex();
        // What it lists, however long it takes (speed is the next test's).
        (void)QTest::qWaitFor([&] { return tree->model()->rowCount(at) >= 5; }, 10'000);
        seen->names = NamesUnder(tree->model(), at);
        const int link = int(seen->names.indexOf(QStringLiteral("link to alpha")));
        if (link >= 0) {
            const QModelIndex linked = tree->model()->index(link, 0, at);
            tree->expand(linked);
            (void)QTest::qWaitFor([&] { return tree->model()->rowCount(linked) > 0; }, 3000);
            seen->underLink = NamesUnder(tree->model(), linked);
        }
        seen->typedPath = dialog->findChild<QLineEdit*>(QStringLiteral("FolderPath"))->text();
        seen->okEnabled =
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        dialog->reject();
    });
    QString chosen;
    QVERIFY(!platform::SelectDirectory(QStringLiteral("Save as"), QString(), chosen, options));
    // Hidden folders, files, links to files, broken links and pipes are left out; names in the
    // order people read them (case aside, numbers by value).
    QCOMPARE(seen->names, QStringList({"alpha", "Beta", "gamma 9", "gamma 10", "link to alpha"}));
    QCOMPARE(seen->underLink, QStringList({"inner"}));
    QCOMPARE(seen->typedPath, q(folder.path().string()));
    QVERIFY(seen->okEnabled);

    // A hidden folder asked for is shown, and chosen.
    options.openAt = q(folder / ".hidden");
    WhenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(platform::SelectDirectory(QStringLiteral("Save as"), QString(), chosen, options));
    QCOMPARE(chosen, q(folder / ".hidden"));
}

void FolderChooserTest::aFolderOfManyFilesIsListedAtOnceAndLeavesTheChooserIdle() {
    // A set of 10^5 pieces beside a few folders, where the chooser opens.
    TempFolder folder;
    const QStringList folders = {"first", "second", "third"};
    for (const QString& name : folders)
        std::filesystem::create_directory(folder / name.toStdString());
    MakeEmptyFiles(folder.path().string(), 100'000);

    platform::FolderChooserOptions options;
    options.openAt = q(folder.path().string());
    struct Seen {
        qint64 keyActedAfterMs = -1, listedAfterMs = -1;
        QString keyMovedTo;
        double idleCpuSeconds = -1; // per second of waiting
        QStringList names;
    };
    auto seen = std::make_shared<Seen>();
    auto clock = std::make_shared<QElapsedTimer>();
    WhenModal<QDialog>([seen, clock, folders](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        const QPersistentModelIndex at = tree->currentIndex();
        const auto listed = [&] { return NamesUnder(tree->model(), at) == folders; };
        if (listed())
            seen->listedAfterMs = clock->elapsed();
        // The user presses Down as soon as the chooser shows, as the window system delivers a
        // key: queued behind whatever the chooser is doing. It goes to the first folder inside.
        QApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, {}));
        QApplication::postEvent(tree, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, {}));
        if (QTest::qWaitFor([&] { return tree->currentIndex() != at; }, 60'000)) {
            seen->keyActedAfterMs = clock->elapsed();
            seen->keyMovedTo = tree->currentIndex().data().toString();
        }
        // Then it sits idle for a second, with the event loop running.
        const double before = CpuSeconds();
        QElapsedTimer idle;
        idle.start();
        QTest::qWait(1000);
        seen->idleCpuSeconds = (CpuSeconds() - before) * 1000.0 / double(idle.elapsed());
        if (seen->listedAfterMs < 0 && QTest::qWaitFor(listed, 60'000))
            seen->listedAfterMs = clock->elapsed();
        seen->names = NamesUnder(tree->model(), at);
        dialog->reject();
    });
    clock->start();
    QString chosen;
    platform::SelectDirectory(QStringLiteral("Save as"), QString(), chosen, options);
    qInfo(
        "a key acted after %lld ms (on \"%s\"), idle: %.3f s of CPU a second, listed after %lld ms",
        seen->keyActedAfterMs, qPrintable(seen->keyMovedTo), seen->idleCpuSeconds,
        seen->listedAfterMs);
    QCOMPARE(seen->names, folders);
    // Bounds (from the call, the chooser's building included) for a busy shared machine and a
    // sanitized build; a chooser that reads the files takes tens of seconds and keeps a core busy.
    QVERIFY2(seen->keyActedAfterMs >= 0 && seen->keyActedAfterMs < 1500,
             qPrintable(QString::number(seen->keyActedAfterMs)));
    QCOMPARE(seen->keyMovedTo, folders.first());
    QVERIFY2(seen->idleCpuSeconds < 0.25, qPrintable(QString::number(seen->idleCpuSeconds)));
    QVERIFY2(seen->listedAfterMs >= 0 && seen->listedAfterMs < 1500,
             qPrintable(QString::number(seen->listedAfterMs)));
}

void FolderChooserTest::aNewFolderIsNamedInPlaceNeverOverAnother() {
    TempFolder folder;
    std::filesystem::create_directory(folder / "taken"); // empty: a plain rename would replace it
    std::filesystem::create_directory(folder / "middle");
    platform::FolderChooserOptions options;
    options.openAt = q(folder.path().string());
    struct Seen {
        bool editing = false;
        QStringList afterRefusal, afterRename;
        QString typedPath;
    };
    auto seen = std::make_shared<Seen>();
    WhenModal<QDialog>([seen](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        const QPersistentModelIndex at = tree->currentIndex();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("NewFolder")),
                          Qt::LeftButton);
        const auto rename = [tree](const QString& name) {
            QLineEdit* editor = nullptr; // the tree's editor on the row
            for (auto* edit : tree->viewport()->findChildren<QLineEdit*>())
                if (edit->isVisible())
                    editor = edit;
            if (!editor)
                return false;
            editor->selectAll();
            QTest::keyClicks(editor, name);
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            return true;
        };
        seen->editing = rename(QStringLiteral("taken"));
        seen->afterRefusal = NamesUnder(tree->model(), at);
        QTest::keyClick(tree, Qt::Key_F2); // the new folder is still the one chosen
        if (rename(QStringLiteral("zeta")))
            seen->afterRename = NamesUnder(tree->model(), at);
        seen->typedPath = dialog->findChild<QLineEdit*>(QStringLiteral("FolderPath"))->text();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QString chosen;
    QVERIFY(platform::SelectDirectory(QStringLiteral("Save as"), QString(), chosen, options));
    QVERIFY(seen->editing);
    QCOMPARE(seen->afterRefusal, QStringList({"middle", "New Folder", "taken"}));
    QVERIFY(std::filesystem::is_directory(folder / "New Folder") ||
            std::filesystem::is_directory(folder / "zeta"));
    QVERIFY(std::filesystem::is_directory(folder / "taken"));
    // Renamed, in its place among the others, and chosen under its new name.
    QCOMPARE(seen->afterRename, QStringList({"middle", "taken", "zeta"}));
    QCOMPARE(folder.names(), std::vector<std::string>({"middle", "taken", "zeta"}));
    QCOMPARE(seen->typedPath, q(folder / "zeta"));
    QCOMPARE(chosen, q(folder / "zeta"));
}

QTEST_MAIN(FolderChooserTest)

#include "folder_chooser_test.moc"
