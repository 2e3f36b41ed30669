/*
 * Drives the main window of a file splitting and joining program through Qt Test, checking texts
 * in both languages, layout, focus, drops, pickers, message boxes and the program's command line.
 * Before each test, init builds a fresh temporary folder, installs a shell hook that records
 * targets, then creates and shows a new window; cleanup tears these down in reverse order and
 * restores the working directory. A dialog opened by a click blocks that click until it closes, so
 * each test arms a WhenModal callback before clicking. The callback answers the dialog and passes
 * what it read back through a shared_ptr that the test reads once the click returns. Drops are
 * sent to the window's QWindow so Qt picks the receiving widget itself. A few tests start the
 * built program as a child process and check its signals, exit codes and printed text.
 */
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "modal_driver.h"
#include "mounts.h"
#include "platform/locale_facts.h"
#include "platform/name_text.h"
#include "platform/qt/application.h"
#include "platform/qt/folder_chooser.h"
#include "platform/qt/messages.h"
#include "platform/qt/shell.h"
#include "temp_folder.h"
#include "ui/maker.h"
#include "ui/qt/Main.h"
#include "ui/qt/application_title.h"
#include "ui/qt/desktop_arrivals.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <filesystem>
#include <memory>

using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;
using ui_test::AcceptNextMessage;
using ui_test::PointAt;
using ui_test::WhenModal;

namespace {

// Turns a std::string, usually a path built with `*folder / name`, into a QString.
// QString::fromStdString reads the bytes as UTF-8, so tests of names that are not UTF-8 go through
// drops or OpenCommandLine instead.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// One call that reached the test shell hook: the target it was asked to open and the working
// directory at that moment. The help tests need both, because the documents are named relative to
// that folder.
struct ShellCall {
    QString target;
    QString workingDirectory;
};

// Picks `path` in the next file-open dialog, after reading its filter; an empty path cancels.
std::shared_ptr<QString> PickInOpenDialog(const QString& path) {
    // The callback writes the filter later, while the dialog is open inside the caller's click.
    // The value therefore lives in shared storage that the caller reads after the click returns.
    auto filter = std::make_shared<QString>();
    WhenModal<QFileDialog>([filter, path](QFileDialog* dialog) {
        // The filter box is looked up by object name. When there is none, a marker text is stored
        // instead, so the comparison fails with a readable value rather than a null pointer.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        *filter = types ? types->currentText() : QStringLiteral("<no filter box>");
        if (path.isEmpty()) {
            // Cancelling is the path where the window must leave its field as it was; the callers
            // check this right after.
            dialog->reject();
            return;
        }
        // The path goes in as the selection before accepting, so the dialog returns it as the
        // chosen file.
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept"); // what the Open button does
    });
    return filter;
}

// Chooses `folder` in the next folder chooser, after reading its instruction; empty cancels.
std::shared_ptr<QString> ChooseInFolderChooser(const QString& folder) {
    // Same shared-storage pattern as PickInOpenDialog: the instruction is filled in while the
    // chooser is open and read after the click that opened it.
    auto instruction = std::make_shared<QString>();
    WhenModal<QDialog>([instruction, folder](QDialog* dialog) {
        *instruction = dialog->findChild<QLabel*>(QStringLiteral("Instruction"))->text();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        // The folder is chosen as a user would select it, by making its row current in the tree.
        // The cast requires the chooser's model to be platform::FolderTreeModel, which maps a path
        // to its index.
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        auto* model = dynamic_cast<platform::FolderTreeModel*>(tree->model());
        tree->setCurrentIndex(model->index(folder));
        // Clicking OK rather than calling accept runs the chooser's own confirm path, including
        // any check that the choice is a folder.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    return instruction;
}

// Drags `data` over `target` and drops it there, through the window as the window system
// delivers a drag, so the widget that takes it is found as in real use. True when it was taken.
bool DropOn(QWidget* target, const QMimeData& data) {
    // The events go to the top-level QWindow, not to the widget, so Qt's own dispatch decides
    // which widget under the point receives them. A handler on a parent or on the window is
    // therefore reached as it would be in a real drag.
    QWindow* window = target->window()->windowHandle();
    // Window events carry window coordinates, so the target's centre is mapped into the top-level
    // widget first. For a 241 by 20 field at 16,27 on its page, the point is its middle, offset by
    // the page's position in the window.
    const QPointF at = target->mapTo(target->window(), target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    // Qt delivers a drop only after an accepted enter and move. When either is refused, a leave
    // event closes the drag so the window holds no half-begun drag state, and the drop counts as
    // not taken.
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return false;
    }
    // Unlike the enter and move events, the drop event takes a QPointF. Its accepted flag, read
    // after sending, tells whether any handler took the data.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// Files as a file manager drags them: the addresses, and the same as text.
bool DropOn(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    // The URLs are also given as newline-joined text, as a file manager sends them. The drop tests
    // can then check that a field never takes the addresses as plain text (see the Edit4 check in
    // droppedFilesFillTheFieldsOfTheirPage).
    data.setUrls(urls);
    QStringList addresses;
    for (const QUrl& url : urls)
        addresses << url.toString();
    data.setText(addresses.join(QLatin1Char('\n')));
    return DropOn(target, data);
}

} // namespace

// Each private slot is one test, run by QTest in declaration order, with init before and cleanup
// after each. A slot ending in `_data` supplies the rows of the slot of the same name without that
// suffix.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsInEnglishOnTheSplitPage();
    void controlsStandWhereTheLayoutPutsThem();
    void switchesLanguageBothWaysKeepingWhatWasTyped();
    void splitOutcomesThroughTheButton_data();
    void splitOutcomesThroughTheButton();
    void splitSucceedsAndSaysSoInChinese();
    void aPieceThatCannotBeWrittenSaysWhyInEitherLanguage();
    void aSizeThatIsNoNumberReachesTheErrorBoxAndTheWindowCarriesOn();
    void joinOutcomesThroughTheButton_data();
    void joinOutcomesThroughTheButton();
    void joinSucceedsAndEmptiesBothFields();
    void aJoinOfGnuSplitsVolumesSaysOnlyTheirSizesWereChecked();
    void aJoinRebuildsDamagedPiecesFromTheRecoveryFiles();
    void aSetThatDiffersFromItsRecordIsRefused_data();
    void aSetThatDiffersFromItsRecordIsRefused();
    void statusBarShowsTheHintOfTheButtonUnderThePointer();
    void splitPickerFillsTheSourceAndFollowsTheLanguage();
    void firstPiecePickerProposesTheOutput();
    void folderPickerBuildsTheOutputPath();
    void helpOpensTheDocumentOfTheLanguageInTheWorkingDirectory();
    void feedbackAndHomePageGoToTheShell();
    void exitAndTheCloseBoxBothEndTheProgram();
    void helpFallsBackToTheInstalledDocuments();
    void droppedFilesFillTheFieldsOfTheirPage_data();
    void droppedFilesFillTheFieldsOfTheirPage();
    void droppedTextStillGoesIntoAField();
    void aFileOnTheCommandLineFillsTheFieldsAsADropWould();
    void theWindowProgramEndsCleanlyOnStopSignals();
    void theWindowIsCentredByItsFrame();
    void folderChooserOpensAtTheOutputsFolderChosen_data();
    void folderChooserOpensAtTheOutputsFolderChosen();
    void messageBoxesAreWideEnoughForTheirTitle();
    void typingAtStartLandsInTheSourceField();
    void tabReachesEveryControlOfAPageInOrder_data();
    void tabReachesEveryControlOfAPageInOrder();
    void keysPressTheFocusedButtonOrStartThePagesAction_data();
    void keysPressTheFocusedButtonOrStartThePagesAction();
    void buttonsAndFieldsHaveAccessibleNamesInTheLanguage();
    void qtsOwnDialogWordsFollowTheLanguage();
    void filePickersOpenAtTheFieldsFolderElseWhereTheyWereLast();
    void folderChooserMakesANewFolderAndTakesATypedPath();
    void replacingAnExistingOutputIsAskedFirst_data();
    void replacingAnExistingOutputIsAskedFirst();
    void namesThatArriveAsBytesKeepThem();
    void namesThatCannotBeHeldAreRefusedWithTheReason_data();
    void namesThatCannotBeHeldAreRefusedWithTheReason();
    void theWindowProgramsCommandLine_data();
    void theWindowProgramsCommandLine();

private:
    // The click goes through QTest's mouse press and release on the button, so the path a user
    // takes runs. Emitting the clicked signal directly would skip it.
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A new window is built per test in init and destroyed in cleanup, so language, fields and
    // pickers' memory never carry from one test to the next.
    std::unique_ptr<TMainf> window;
    // Every file a test writes is under this folder; the tests compare its listing to prove that a
    // refused action wrote nothing.
    std::unique_ptr<TempFolder> folder;
    // Filled by the shell hook installed in init, in call order, and cleared there, so counts such
    // as three help calls refer to the current test only.
    std::vector<ShellCall> shellCalls;
    // Several tests change the working directory, since the pickers and the help lookup depend on
    // it; cleanup puts it back from here.
    QString startDirectory;
};

void MainWindowTest::init() {
    // The working directory is recorded before anything can change it.
    startDirectory = QDir::currentPath();
    folder = std::make_unique<TempFolder>();
    shellCalls.clear();
    // The hook is installed before the window exists, so any shell call made while the window is
    // built is also caught rather than reaching the real desktop.
    platform::SetShellHandlerForTests([this](const QString& target) {
        shellCalls.push_back({target, QDir::currentPath()});
    });
    window = std::make_unique<TMainf>();
    // The window's setup step runs after construction and before show, as the program itself
    // starts it.
    window->FormCreate();
    window->show();
    // Waiting for exposure makes geometry, focus, hover and frame checks see a window the window
    // system has mapped.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowTest::cleanup() {
    // The window goes first, while the hook and the folder still exist. The folder goes last,
    // after the working directory has been moved out of it.
    window.reset();
    platform::SetShellHandlerForTests({});
    QDir::setCurrent(startDirectory);
    folder.reset();
}

void MainWindowTest::startsInEnglishOnTheSplitPage() {
    // Checks the state before any action: English texts, split page shown, empty status panel 0
    // and the home page in panel 1.
    QCOMPARE(window->windowTitle(), QStringLiteral("Kerbolo"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);
    QCOMPARE(window->LangCode(), QStringLiteral("EN"));
    QCOMPARE(window->O1->title(), QStringLiteral("&File"));
    QCOMPARE(window->Label1->text(), QStringLiteral("File to split:"));
    QCOMPARE(window->PageControl1->tabText(1), QStringLiteral("Join"));
    QCOMPARE(window->StatusPanel0->text(), QString());
    QCOMPARE(window->StatusPanel1->text(), QString::fromUtf8(maker::HomePage()));
    // Texts that neither language touches stay as the stored layout has them.
    QCOMPARE(window->Language1->title(), QStringLiteral("&Language"));
    QCOMPARE(window->S1->text(), QStringLiteral("简体中文(&S)"));
    QCOMPARE(window->English1->text(), QStringLiteral("&English"));
    QCOMPARE(window->Label10->text(), QStringLiteral("KB"));
    QVERIFY(window->N1->isSeparator());
    QCOMPARE(window->Contents1->shortcut(), QKeySequence(Qt::Key_F1));

    // The title bar keeps only the system menu; minimise and maximise are off. The width of 307
    // pixels and the 12-pixel font are fixed by the stored layout.
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QCOMPARE(window->width(), 307);
    QCOMPARE(window->font().family(), QStringLiteral("宋体"));
    QCOMPARE(window->font().pixelSize(), 12);
    // No tool button carries a pop-up tool tip, since hints are shown in the status bar instead
    // (see statusBarShowsTheHintOfTheButtonUnderThePointer).
    for (QToolButton* button : window->findChildren<QToolButton*>())
        QVERIFY2(button->toolTip().isEmpty(), qPrintable(button->objectName()));
}

void MainWindowTest::controlsStandWhereTheLayoutPutsThem() {
    const struct {
        QWidget* widget;
        QRect geometry;
    } controls[] = {
        {window->Edit1, {16, 27, 241, 20}},        {window->SpeedButton1, {259, 25, 23, 22}},
        {window->Edit4, {16, 69, 97, 20}},         {window->SpeedButton2, {136, 67, 23, 22}},
        {window->Edit2, {16, 27, 241, 20}},        {window->SpeedButton3, {259, 25, 23, 22}},
        {window->Edit3, {16, 67, 241, 20}},        {window->SpeedButton4, {258, 65, 23, 22}},
        {window->SpeedButton5, {104, 91, 55, 22}},
    };
    // Exact rectangles in pixels, relative to each control's page. Edit1 and Edit2 share one
    // rectangle because they sit on different pages.
    for (const auto& c : controls)
        QCOMPARE(c.widget->geometry(), c.geometry);
    const struct {
        QLabel* label;
        QPoint position;
    } labels[] = {
        {window->Label1, {16, 11}}, {window->Label2, {16, 54}}, {window->Label10, {120, 73}},
        {window->Label3, {16, 11}}, {window->Label4, {16, 51}},
    };
    for (const auto& l : labels) {
        QCOMPARE(l.label->pos(), l.position);
        // Each label must be at least as wide as its own size hint, so its current text is not cut
        // off.
        QVERIFY2(l.label->width() >= l.label->sizeHint().width(), qPrintable(l.label->text()));
    }
    QCOMPARE(window->centralWidget(), window->Panel1);
    QCOMPARE(window->PageControl1->pos(), QPoint(7, 7));
    QCOMPARE(window->Panel1->frameShadow(), QFrame::Sunken);
    // The status bar is 19 pixels high. Panel 0 is 136 pixels wide and panel 1 starts after it, so
    // its x must exceed panel 0's x plus 135.
    QCOMPARE(window->StatusBar1->height(), 19);
    QCOMPARE(window->StatusPanel0->width(), 136);
    QVERIFY(window->StatusPanel1->x() > window->StatusPanel0->x() + 135);
    // After widening the window to 500 pixels, panel 1 must stretch with it: its right edge passes
    // 400, far beyond its place at width 307.
    window->resize(500, window->height());
    QApplication::processEvents();
    QVERIFY(window->StatusPanel1->geometry().right() > 400);
    for (QToolButton* button : {window->SpeedButton1, window->SpeedButton2, window->SpeedButton3,
                                window->SpeedButton4, window->SpeedButton5}) {
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        // A disabled pixmap must exist, so buttons drawn greyed out still show an image.
        QVERIFY(!button->icon().pixmap(16, QIcon::Disabled).isNull());
        // Drawn at 32 pixels too, which a screen of 120 dpi and more takes (20 pixels and up).
        QCOMPARE(button->icon().availableSizes(QIcon::Normal),
                 QList<QSize>({QSize(16, 16), QSize(32, 32)}));
        QCOMPARE(button->icon().availableSizes(QIcon::Disabled),
                 QList<QSize>({QSize(16, 16), QSize(32, 32)}));
        // Asking for 20 by 20 gives 20 by 20, so the icon scales up from its larger drawing rather
        // than staying at 16.
        QCOMPARE(button->icon().actualSize(QSize(20, 20)), QSize(20, 20));
    }
    // One image per speed button, five in all.
    QCOMPARE(window->ImageList1.Count(), 5);
    QCOMPARE(window->E1->icon().availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
    QVERIFY(!window->E1->icon().isNull());
    QVERIFY(!window->HomePage1->icon().isNull());
    // Among the menu items checked, only Contents1 has no icon; Exit and Home page have one.
    QVERIFY(window->Contents1->icon().isNull());
}

void MainWindowTest::switchesLanguageBothWaysKeepingWhatWasTyped() {
    QTest::keyClicks(window->Edit1, "typed source");
    QTest::keyClicks(window->Edit4, "12");
    window->Edit2->setText(QStringLiteral("first piece"));
    window->Edit3->setText(QStringLiteral("output"));
    // The join page is shown before switching, so the test also proves that the page survives both
    // switches.
    window->PageControl1->setCurrentWidget(window->TabSheet2);

    // S1 is the Chinese item of the Language menu; triggering it relabels the whole window.
    window->S1->trigger();
    // Each shown value is read when this array is built, right after the switch, and then compared
    // with its expected UTF-8 text.
    const struct {
        QString shown;
        const char* expected;
    } chinese[] = {
        {window->windowTitle(), "Kerbolo"},
        {window->O1->title(), "文件(&F)"},
        {window->E1->text(), "退出(&E)"},
        {window->PageControl1->tabText(0), "分割"},
        {window->PageControl1->tabText(1), "合并"},
        {window->Label1->text(), "请你指定要分割的文件:"},
        {window->Label2->text(), "文件大小:"},
        {window->Label3->text(), "打开要合并的文件:"},
        {window->Label4->text(), "输出文件:"},
        {window->SpeedButton1->property("hint").toString(), "打开要分割的文件"},
        {window->SpeedButton3->property("hint").toString(), "打开要合并的头文件"},
        {window->SpeedButton5->property("hint").toString(), "开始合并"},
        {window->Help1->title(), "帮助(&H)"},
        {window->About1->text(), "关于(&A)"},
        {window->Contents1->text(), "帮助目录"},
        {window->Feedback1->text(), "反馈(&B)"},
        {window->HomePage1->text(), "主页(&H)"},
        {window->LangCode(), "CN"},
        {window->FirstPieceFilter(), "合并的文件(*.3h0)|*.3h0"},
    };
    for (const auto& c : chinese)
        QCOMPARE(c.shown, QString::fromUtf8(c.expected));
    // The Language menu's title is left in English, so a user can still find the way back.
    QCOMPARE(window->Language1->title(), QStringLiteral("&Language"));

    // Triggering the language already in force must leave every text as it is.
    window->S1->trigger(); // the language in force again: nothing changes
    QCOMPARE(window->Label1->text(), QStringLiteral("请你指定要分割的文件:"));

    window->English1->trigger();
    QCOMPARE(window->Label1->text(), QStringLiteral("File to split:"));
    // In English both browse buttons share the hint "Browse...", while in Chinese each has its
    // own.
    QCOMPARE(window->SpeedButton1->property("hint").toString(), QStringLiteral("Browse..."));
    QCOMPARE(window->SpeedButton3->property("hint").toString(), QStringLiteral("Browse..."));
    QCOMPARE(window->LangCode(), QStringLiteral("EN"));

    // What was typed or set in all four fields, and the page shown, survive two language switches.
    QCOMPARE(window->Edit1->text(), QStringLiteral("typed source"));
    QCOMPARE(window->Edit4->text(), QStringLiteral("12"));
    QCOMPARE(window->Edit2->text(), QStringLiteral("first piece"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("output"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
}

// Rows give the path text, the size text, the expected message, and the object name of the widget
// that must hold the focus afterwards. An empty focus means focus is not checked.
void MainWindowTest::splitOutcomesThroughTheButton_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty path") << ""
                                << "2"
                                << "File name cann't empety!"
                                << "Edit1";
    QTest::newRow("empty size") << "movie.avi"
                                << ""
                                << "File size cann't empety!"
                                << "Edit4";
    // A size far beyond what this 5000-byte file can use is refused with its own message.
    QTest::newRow("too large") << "movie.avi"
                               << "1953125"
                               << "Too enough for this file,Please reset the file size!"
                               << "";
    // A size that is only the decimal separator, which main sets to a full stop, is refused as
    // less than one byte.
    QTest::newRow("too small") << "movie.avi"
                               << "."
                               << "The piece size must be at least one byte!"
                               << "";
    QTest::newRow("missing") << "missing"
                             << "2"
                             << "Open file error!"
                             << "";
    // A path of spaces is not empty, so it passes the empty check and fails when the file is
    // opened.
    QTest::newRow("blank path") << "   "
                                << "2"
                                << "Open file error!"
                                << "";
}

void MainWindowTest::splitOutcomesThroughTheButton() {
    QFETCH(QString, source);
    QFETCH(QString, size);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The file is written for every row, so rows that name it can reach the size checks.
    WriteFile(*folder / "movie.avi", PatternBytes(5000));
    // Empty and blank paths are used as they are, since joining them with the folder would make a
    // real path. Any other name is joined with the temporary folder; "missing" thus names a file
    // that does not exist.
    const QString path =
        source.isEmpty() || source.trimmed().isEmpty() ? source : q(*folder / source.toStdString());
    window->Edit1->setText(path);
    window->Edit4->setText(size);
    // The focus is moved between two other controls first, so a focus check afterwards sees only a
    // move made by the window.
    window->SpeedButton1->setFocus();
    window->Edit2->setFocus(); // somewhere else, to see the focus move
    // The watcher is armed before the click, because the message box blocks inside the click until
    // it is answered.
    const auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    QCOMPARE(seen->text, message);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    // These validation messages carry no icon and a single button, and use the application's
    // title; the error box for a size that is no number differs (Critical icon).
    QCOMPARE(seen->icon, QMessageBox::NoIcon);
    QCOMPARE(seen->buttons, 1);
    if (!focus.isEmpty())
        QCOMPARE(window->focusWidget()->objectName(), focus);
    QCOMPARE(window->Edit1->text(), path);
    QCOMPARE(window->Edit4->text(), size);
    // Every refusal leaves the folder holding only the source file, so no piece or record was
    // written.
    QCOMPARE(folder->names(), std::vector<std::string>{"movie.avi"});
}

void MainWindowTest::splitSucceedsAndSaysSoInChinese() {
    const std::string source = *folder / "movie.avi";
    WriteFile(source, PatternBytes(5000));
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("2"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    // The size field is in kilobytes: "2" gives 2 × 1024 = 2048 bytes.
    QCOMPARE(window->PieceSize, 2048);
    QCOMPARE(folder->names().size(), std::size_t{5}); // the file, three pieces, their record

    // cn switches to Chinese, like the S1 menu item; the next success message must follow it.
    window->cn();
    window->Edit4->setText(QStringLiteral("1"));
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("分割成功!"));
    // "1" gives 1024 bytes. 5000 = 4 × 1024 + 904, so pieces 0 to 4 are written and the last one,
    // piece 4, holds 904 bytes.
    QCOMPARE(window->PieceSize, 1024);
    QCOMPARE(window->Edit1->text(), q(source));
    QCOMPARE(ReadFile(engine::PiecePath(source, 4)).size(), std::size_t{904});
}

// The reason after the table's text, from a file system mounted read-only for the test.
void MainWindowTest::aPieceThatCannotBeWrittenSaysWhyInEitherLanguage() {
    // Mounting needs root, so the test is skipped otherwise, as it is when the mount helper
    // reports that it failed.
    if (::geteuid() != 0)
        QSKIP("needs root to mount a file system");
    const std::string place = *folder / "disk";
    std::filesystem::create_directory(place);
    // A 1 MiB tmpfs is mounted on a folder inside the temporary one, so the test has a file system
    // it can make read-only.
    auto disk = testing_support::Mount::Tmpfs(place, "size=1m");
    if (!disk.ok())
        QSKIP(disk.why().c_str());
    const std::string source = place + "/movie.avi";
    WriteFile(source, PatternBytes(5000));
    // The source is written while the file system is still writable; it is then remounted
    // read-only, so writing the first piece is what fails.
    QVERIFY(disk.remount(true));
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("2"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    // The message is the table's text followed by the reason the file system gave, in the same
    // language.
    QCOMPARE(
        seen->text,
        QStringLiteral("Cannot write a piece file! The folder is on a read-only file system."));
    // The same split again in Chinese must give the Chinese table text and the Chinese reason.
    window->cn();
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    QCOMPARE(seen->text, QStringLiteral("写入分块文件出错! 该文件夹所在的文件系统是只读的。"));
    // The first entry in the folder is still the source, since no piece could be created.
    QCOMPARE(std::filesystem::directory_iterator(place)->path().filename().string(),
             std::string("movie.avi"));
}

void MainWindowTest::aSizeThatIsNoNumberReachesTheErrorBoxAndTheWindowCarriesOn() {
    // The path names no file. The size is checked as a number first, so the conversion error
    // appears before any open error.
    window->Edit1->setText(q(*folder / "not even there"));
    window->Edit4->setText(QStringLiteral("12KB"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    // The conversion's own error text reaches the error box with a Critical icon, unlike the
    // NoIcon validation messages.
    QCOMPARE(seen->text, QStringLiteral("'12KB' is not a valid floating point value."));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    // The folder stays empty, so nothing was written before the error.
    QVERIFY(folder->names().empty());

    // Still usable: a proper split right after.
    WriteFile(*folder / "f", PatternBytes(10));
    window->Edit1->setText(q(*folder / "f"));
    window->Edit4->setText(QStringLiteral("1"));
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    QVERIFY(window->isVisible());
}

// Rows give the first-piece name, the output name and the expected refusal. Names are relative to
// the temporary folder, and empty stays empty.
void MainWindowTest::joinOutcomesThroughTheButton_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty first") << ""
                                 << "out"
                                 << "Please Select the file!";
    QTest::newRow("both empty") << ""
                                << ""
                                << "Please Select the file!";
    QTest::newRow("missing") << "nothing.3h0"
                             << "out"
                             << "File not exist!";
    // With an existing first piece but no output, the refusal asks for a folder.
    QTest::newRow("empty output") << "x.3h0"
                                  << ""
                                  << "Please select a folder!";
    // The output may not be one of the pieces of the set being joined.
    QTest::newRow("output is a piece") << "x.3h0"
                                       << "x.3h1"
                                       << "The output file cannot be one of the pieces!";
    // An output inside a folder that does not exist fails when the output is written.
    QTest::newRow("no such folder") << "x.3h0"
                                    << "no/such/out"
                                    << "Cannot write the output file!";
}

void MainWindowTest::joinOutcomesThroughTheButton() {
    QFETCH(QString, first);
    QFETCH(QString, output);
    QFETCH(QString, message);
    WriteFile(*folder / "x.3h0", "zero");
    WriteFile(*folder / "x.3h1", "one");
    // Turns a name into a path in the temporary folder, but keeps empty as empty, so the "empty"
    // rows really leave the field blank.
    auto inFolder = [this](const QString& name) {
        return name.isEmpty() ? name : q(*folder / name.toStdString());
    };
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(inFolder(first));
    window->Edit3->setText(inFolder(output));
    // The focus starts in Edit2 and is checked again after the message: no refusal moves it
    // elsewhere.
    window->Edit2->setFocus();
    const auto seen = AcceptNextMessage();
    click(window->SpeedButton5);
    QCOMPARE(seen->text, message);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    QCOMPARE(window->Edit2->text(), inFolder(first));
    QCOMPARE(window->Edit3->text(), inFolder(output));
    QCOMPARE(window->focusWidget(), window->Edit2);
    // After any refusal the folder holds only the two pieces, so no output file was created.
    QCOMPARE(folder->names(), (std::vector<std::string>{"x.3h0", "x.3h1"}));
}

void MainWindowTest::joinSucceedsAndEmptiesBothFields() {
    const std::string source = *folder / "movie.avi";
    const std::string bytes = PatternBytes(5000);
    WriteFile(source, bytes);
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("2"));
    // The split's success message is answered and not checked; this split only builds the set to
    // join.
    AcceptNextMessage();
    click(window->SpeedButton2);
    // The source is removed so the join's output does not exist and no replace question comes up.
    std::filesystem::remove(source);

    window->cn();
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(engine::PiecePath(source, 0)));
    window->Edit3->setText(q(source));
    // The fields still hold their texts while the message is up.
    auto fieldsWhileShown = std::make_shared<QString>();
    // The callback reads Edit2 while the success box is open. The fields are emptied only after
    // the box is answered, which the comparison after the click proves.
    WhenModal<QMessageBox>([this, fieldsWhileShown](QMessageBox* box) {
        *fieldsWhileShown = window->Edit2->text() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    click(window->SpeedButton5);
    QCOMPARE(*fieldsWhileShown, q(engine::PiecePath(source, 0)) + QStringLiteral("|合并成功!"));
    QCOMPARE(window->Edit2->text(), QString());
    QCOMPARE(window->Edit3->text(), QString());
    QVERIFY(ReadFile(source) == bytes);
}

void MainWindowTest::aJoinOfGnuSplitsVolumesSaysOnlyTheirSizesWereChecked() {
    // GNU split's own files, dropped by a later one: the whole set is joined from the first.
    const std::string source = *folder / "p.tar";
    // 3500 bytes in a repeating pattern, so a join that loses or reorders a volume can be
    // detected.
    WriteFile(source, PatternBytes(3500, 3));
    QProcess split;
    split.setWorkingDirectory(q(folder->path().string()));
    // The system split tool with numeric suffixes and 1000-byte volumes. 3500 bytes gives p.tar.00
    // to p.tar.03, the last holding 500 bytes.
    split.start(QStringLiteral("split"), {"-d", "-b", "1000", "p.tar", "p.tar."});
    QVERIFY(split.waitForFinished());
    QCOMPARE(split.exitCode(), 0);
    // Dropping the third volume switches to the join page, fills in the first volume and proposes
    // the name without its suffix as the output.
    QVERIFY(DropOn(window->Edit1, QList<QUrl>{QUrl::fromLocalFile(q(*folder / "p.tar.02"))}));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
    QCOMPARE(window->Edit2->text(), q(*folder / "p.tar.00"));
    QCOMPARE(window->Edit3->text(), q(source));
    // p.tar still exists, so the output is moved to a new name to avoid the replace question.
    window->Edit3->setText(q(*folder / "joined.tar"));
    for (const bool chinese : {false, true}) {
        if (chinese)
            window->cn();
        // Each round starts from the last volume; the message still names p.tar.00, so the join
        // starts from the first volume whichever one is picked.
        window->Edit2->setText(q(*folder / "p.tar.03"));
        window->Edit3->setText(q(*folder / "joined.tar"));
        // Any output from the previous round is removed, so no replace question interrupts the
        // click.
        std::filesystem::remove(*folder / "joined.tar");
        const auto seen = AcceptNextMessage();
        click(window->SpeedButton5);
        QCOMPARE(seen->text,
                 chinese ? QStringLiteral("合并成功! p.tar.00 没有记录：只检查了分块的大小，"
                                          "缺少最后一个分块时无法发现。")
                         : QStringLiteral("Success! p.tar.00 has no record: only the pieces' "
                                          "sizes were checked, so a missing last piece cannot "
                                          "be seen."));
        // The joined file must equal the original byte for byte in both languages.
        QVERIFY(ReadFile(*folder / "joined.tar") == ReadFile(source));
    }
}

void MainWindowTest::aJoinRebuildsDamagedPiecesFromTheRecoveryFiles() {
    const std::string source = *folder / "r.bin";
    const std::string bytes = PatternBytes(50000, 7);
    WriteFile(source, bytes);
    engine::SplitOptions options;
    // Two recovery files are written with the set. Size "8" means 8192-byte pieces: 50000 = 6 ×
    // 8192 + 848, so pieces 0 to 6 are written.
    options.recoveryPieces = 2;
    QCOMPARE(engine::SplitFile(source, "8", options).outcome, engine::SplitOutcome::SplitDone);
    std::filesystem::remove(source);
    // A lost piece and a damaged one; the window's join rebuilds both into the output and
    // leaves the set as it is.
    std::filesystem::remove(engine::PiecePath(source, 1));
    std::string damaged = ReadFile(engine::PiecePath(source, 3));
    // Flipping the lowest bit of one byte damages piece 3 without changing its size.
    damaged[100] = static_cast<char>(damaged[100] ^ 1);
    WriteFile(engine::PiecePath(source, 3), damaged);
    for (const bool chinese : {false, true}) {
        if (chinese)
            window->cn();
        // The output is removed before each round, so no replace question comes first.
        std::filesystem::remove(source);
        window->Edit2->setText(q(engine::PiecePath(source, 0)));
        window->Edit3->setText(q(source));
        const auto seen = AcceptNextMessage();
        click(window->SpeedButton5);
        QCOMPARE(seen->text, chinese
                                 ? QStringLiteral("合并成功! 已从恢复文件重建 2 个损坏的分块。")
                                 : QStringLiteral("Success! 2 damaged pieces were rebuilt from the "
                                                  "recovery files."));
        // The rebuilt output matches the original bytes, while the set on disk stays as it was:
        // piece 1 still missing and piece 3 still damaged.
        QVERIFY(ReadFile(source) == bytes);
        QVERIFY(!std::filesystem::exists(engine::PiecePath(source, 1)));
        QVERIFY(ReadFile(engine::PiecePath(source, 3)) == damaged);
    }
}

// Rows choose the language, and whether the last piece is removed or a byte of piece 1 is changed,
// with the refusal expected for each.
void MainWindowTest::aSetThatDiffersFromItsRecordIsRefused_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("removeLast"); // else a byte of piece 1 changes
    QTest::addColumn<QString>("message");
    QTest::newRow("changed byte") << false << false
                                  << "Piece movie.avi.3h1 does not match the record of its set: "
                                     "the set is damaged.";
    QTest::newRow("changed byte, Chinese")
        << true << false << "分块 movie.avi.3h1 与记录不符：文件已损坏。";
    QTest::newRow("lost last piece") << false << true
                                     << "Piece movie.avi.3h2 is missing: the record lists 3 "
                                        "pieces.";
    QTest::newRow("lost last piece, Chinese")
        << true << true << "缺少分块 movie.avi.3h2：记录中共有 3 个分块。";
}

void MainWindowTest::aSetThatDiffersFromItsRecordIsRefused() {
    QFETCH(bool, chinese);
    QFETCH(bool, removeLast);
    QFETCH(QString, message);
    const std::string source = *folder / "movie.avi";
    WriteFile(source, PatternBytes(5000));
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("2"));
    AcceptNextMessage();
    click(window->SpeedButton2); // the window always writes the record
    // The record sits beside the pieces, named after the source with ".3h.xxh128".
    QVERIFY(std::filesystem::exists(source + ".3h.xxh128"));
    if (removeLast) {
        // 5000 bytes in 2048-byte pieces makes three pieces, so piece 2 is the last one.
        std::filesystem::remove(engine::PiecePath(source, 2));
    } else {
        std::string piece = ReadFile(engine::PiecePath(source, 1));
        // Flipping one bit of byte 9 keeps piece 1's size but breaks its match with the record.
        piece[9] ^= 1;
        WriteFile(engine::PiecePath(source, 1), piece);
    }
    if (chinese)
        window->cn();
    const std::string output = *folder / "joined.avi";
    // An existing output makes the join ask before replacing, so the refusal arrives as the second
    // box.
    WriteFile(output, "an older file");
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(engine::PiecePath(source, 0)));
    window->Edit3->setText(q(output));
    // Yes to the question before replacing, then the refusal.
    auto texts = std::make_shared<QStringList>();
    // The first box is the question, the one with a Yes button. The watcher for the refusal is
    // armed before Yes is clicked, because that box opens within the Yes click.
    WhenModal<QMessageBox>([texts](QMessageBox* box) {
        *texts << box->text();
        if (auto* yes = box->button(QMessageBox::Yes)) {
            WhenModal<QMessageBox>([texts](QMessageBox* next) {
                *texts << next->text();
                next->button(QMessageBox::Ok)->click();
            });
            yes->click();
        } else {
            box->button(QMessageBox::Ok)->click();
        }
    });
    click(window->SpeedButton5);
    // The refusal may arrive after the click returns, so its count is polled until both texts are
    // in.
    QTRY_COMPARE(texts->size(), 2);
    QCOMPARE(texts->back(), message);
    // The older output is untouched, so the refusal comes before the output is written.
    QVERIFY(ReadFile(output) == "an older file");
    // After a refusal the first-piece field keeps its path, unlike after a success.
    QCOMPARE(window->Edit2->text(), q(engine::PiecePath(source, 0)));
}

void MainWindowTest::statusBarShowsTheHintOfTheButtonUnderThePointer() {
    // Hover events arrive through the event loop, so each check polls until the status panel
    // changes.
    PointAt(window->Edit1);
    QTRY_COMPARE(window->StatusPanel0->text(), QString());
    PointAt(window->SpeedButton2);
    QTRY_COMPARE(window->StatusPanel0->text(), QStringLiteral("Start Cutting"));
    // Switching the language while the pointer rests on the split button updates the hint already
    // shown.
    window->S1->trigger();
    QTRY_COMPARE(window->StatusPanel0->text(), QStringLiteral("开始分割"));
    PointAt(window->Edit4);
    QTRY_COMPARE(window->StatusPanel0->text(), QString());
    PointAt(window->SpeedButton1);
    QTRY_COMPARE(window->StatusPanel0->text(), QStringLiteral("打开要分割的文件"));
    // The long part after "|" is what the status bar shows.
    QCOMPARE(platform::Application::LongHint(QStringLiteral("short|long|rest")),
             QStringLiteral("long|rest"));
}

void MainWindowTest::splitPickerFillsTheSourceAndFollowsTheLanguage() {
    const std::string picked = *folder / "movie.avi";
    WriteFile(picked, "x");
    window->Edit1->setText(QStringLiteral("before"));
    // Cancelled first, in English: the filter is read and the field keeps "before".
    auto filter = PickInOpenDialog(QString());
    click(window->SpeedButton1);
    QCOMPARE(*filter, QStringLiteral("Any File(*.*)"));
    QCOMPARE(window->Edit1->text(), QStringLiteral("before"));

    window->cn();
    filter = PickInOpenDialog(q(picked));
    click(window->SpeedButton1);
    QCOMPARE(*filter, QStringLiteral("所有文件(*.*)"));
    QCOMPARE(window->Edit1->text(), q(picked));
    // Picking a file makes its folder the working directory, which the help lookup depends on
    // later.
    QCOMPARE(QDir::currentPath(), q(folder->path().string()));
    // The picked name is also kept in the dialog object's FileName.
    QVERIFY(window->OpenDialog1.FileName == q(picked));
}

void MainWindowTest::firstPiecePickerProposesTheOutput() {
    const std::string piece = *folder / "movie.avi.3h0";
    WriteFile(piece, "x");
    window->Edit3->setText(QStringLiteral("kept"));
    auto filter = PickInOpenDialog(QString());
    click(window->SpeedButton3);
    // The join picker's filter names first pieces, and cancelling leaves the output field as it
    // was.
    QCOMPARE(*filter, QStringLiteral("First Join file(*.3h0)"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("kept"));

    filter = PickInOpenDialog(q(piece));
    click(window->SpeedButton3);
    QCOMPARE(window->Edit2->text(), q(piece));
    // The proposed output is the piece path without ".3h0": movie.avi.3h0 gives movie.avi in the
    // same folder.
    QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));

    // Every piece may be picked; a later one stands for its set, from its first piece.
    const std::string later = *folder / "movie.avi.3h7";
    WriteFile(later, "x");
    for (const bool chinese : {false, true}) {
        if (chinese)
            window->cn();
        auto filters = std::make_shared<QStringList>();
        WhenModal<QFileDialog>([filters, later](QFileDialog* dialog) {
            *filters = dialog->nameFilters();
            dialog->selectFile(q(later));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Edit2 is cleared so the check below sees the field filled from the pick, not left over
        // from before.
        window->Edit2->clear();
        click(window->SpeedButton3);
        // After the specified filters, other tools' numbered volumes and every file.
        QCOMPARE(*filters, chinese
                               ? QStringList({QStringLiteral("合并的文件(*.3h0) (*.3h0)"),
                                              QStringLiteral("所有分块(*.3h*) (*.3h*)"),
                                              QStringLiteral("编号分卷(*.001) (*.001)"),
                                              QStringLiteral("所有文件(*.*) (*)")})
                               : QStringList({QStringLiteral("First Join file(*.3h0) (*.3h0)"),
                                              QStringLiteral("All pieces (*.3h*) (*.3h*)"),
                                              QStringLiteral("Numbered volumes (*.001) (*.001)"),
                                              QStringLiteral("All files (*.*) (*)")}));
        // Picking piece 7 puts piece 0 in the field and proposes the same output as picking piece
        // 0 would.
        QCOMPARE(window->Edit2->text(), q(piece));
        QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
    }
}

void MainWindowTest::folderPickerBuildsTheOutputPath() {
    std::filesystem::create_directory(*folder / "out");
    const QString out = q(*folder / "out");
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(QStringLiteral("kept"));

    // Cancelled first: the chooser shows its instruction and the output keeps "kept".
    auto instruction = ChooseInFolderChooser(QString());
    click(window->SpeedButton4);
    QCOMPARE(*instruction, QStringLiteral("Save as"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("kept"));

    ChooseInFolderChooser(out);
    click(window->SpeedButton4);
    // The output is the chosen folder, a slash and the name from Edit2 without ".3h0".
    QCOMPARE(window->Edit3->text(), out + QStringLiteral("/movie.avi"));

    ChooseInFolderChooser(QStringLiteral("/"));
    click(window->SpeedButton4);
    // Choosing the root folder gives "/" plus "/" plus the name, since the slash is added whatever
    // the folder ends with.
    QCOMPARE(window->Edit3->text(), QStringLiteral("//movie.avi"));

    window->cn();
    // With Edit2 empty there is no name to add, so the output is the chosen folder and a trailing
    // slash.
    window->Edit2->clear();
    instruction = ChooseInFolderChooser(out);
    click(window->SpeedButton4);
    QCOMPARE(*instruction, QStringLiteral("选择合并后文件保存的路径"));
    QCOMPARE(window->Edit3->text(), out + QStringLiteral("/"));
}

void MainWindowTest::helpOpensTheDocumentOfTheLanguageInTheWorkingDirectory() {
    // F1 is sent as a key, so the window must be active to receive it; the window is reactivated
    // before each F1 after other dialogs.
    auto activate = [this] {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    };
    // The documents are in the current folder, which keeps precedence over the installed ones.
    for (const char* name : {"ReadmeEN.htm", "ReadmeCN.htm", "elsewhere/ReadmeEN.htm"}) {
        std::filesystem::create_directories((folder->path() / name).parent_path());
        WriteFile(*folder / name, "<html></html>");
    }
    // The working directory is where documents are looked up first.
    QDir::setCurrent(q(folder->path().string()));
    // The first request comes through the Contents menu item, in English.
    window->Contents1->trigger();
    window->cn();
    QVERIFY(activate());
    QTest::keyClick(window->Edit1, Qt::Key_F1); // F1 from inside an edit field
    const std::string picked = *folder / "elsewhere/piece.3h0";
    WriteFile(picked, "x");
    // Picking a file in "elsewhere" moves the working directory there, as the split picker's test
    // shows.
    PickInOpenDialog(q(picked));
    click(window->SpeedButton3);
    window->en();
    QVERIFY(activate());
    QTest::keyClick(window->PageControl1, Qt::Key_F1);

    // Three shell calls, each with a bare document name, and the working directory at each call
    // shows which folder the name refers to.
    QCOMPARE(shellCalls.size(), std::size_t{3});
    QCOMPARE(shellCalls[0].target, QStringLiteral("ReadmeEN.htm"));
    QCOMPARE(shellCalls[0].workingDirectory, q(folder->path().string()));
    QCOMPARE(shellCalls[1].target, QStringLiteral("ReadmeCN.htm"));
    QCOMPARE(shellCalls[2].target, QStringLiteral("ReadmeEN.htm"));
    QCOMPARE(shellCalls[2].workingDirectory, q(*folder / "elsewhere"));
}

void MainWindowTest::feedbackAndHomePageGoToTheShell() {
    window->Feedback1->trigger();
    window->HomePage1->trigger();
    QCOMPARE(shellCalls.size(), std::size_t{2});
    // Feedback opens a mail address through the shell, with "mailto:" before the address from
    // maker::Email.
    QCOMPARE(shellCalls[0].target, QStringLiteral("mailto:") + QString::fromUtf8(maker::Email()));
    QCOMPARE(shellCalls[1].target, QString::fromUtf8(maker::HomePage()));
}

void MainWindowTest::exitAndTheCloseBoxBothEndTheProgram() {
    // Each way of closing must end the message loop, as it ends the program.
    const std::function<void()> ways[] = {[this] { window->E1->trigger(); },
                                          [this] { window->close(); }};
    // main turns this off so no other test's close ends the loop; only this test needs a closed
    // window to end it.
    qApp->setQuitOnLastWindowClosed(true);
    for (const auto& closeTheWindow : ways) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        bool timedOut = false;
        // Destroying this object when the iteration ends cancels the guard timer, so a guard left
        // from one iteration cannot end a later loop.
        QObject round; // the time-out ends with this round, not in a later test
        // The close is posted with a zero delay so it runs inside exec below, the loop it must
        // end.
        QTimer::singleShot(0, closeTheWindow);
        // If the close does not end the loop within 5 seconds, the guard ends it with exit code 1
        // and marks the time-out.
        QTimer::singleShot(5000, &round, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        // Returns 0 when the last window's close ended the loop.
        const int exitCode = QCoreApplication::exec();
        QVERIFY(!timedOut);
        QCOMPARE(exitCode, 0);
        QVERIFY(!window->isVisible());
    }
    // Puts back the setting main chose, so later tests can close the window freely.
    qApp->setQuitOnLastWindowClosed(false);
}

void MainWindowTest::helpFallsBackToTheInstalledDocuments() {
    // Started from a folder without the documents: the copies beside the program are opened.
    QDir::setCurrent(q(folder->path().string()));
    // The installed copies are looked for beside the program, here the test binary's folder, which
    // must hold the English document.
    const QString installed = QCoreApplication::applicationDirPath();
    QVERIFY2(QFileInfo::exists(installed + QStringLiteral("/ReadmeEN.htm")), "no copy to find");
    // The first two requests find no document in the working directory and open the installed
    // English and Chinese copies.
    window->Contents1->trigger();
    window->cn();
    window->Contents1->trigger();
    // Only the English one here: the Chinese one is still the installed copy.
    WriteFile(*folder / "ReadmeEN.htm", "<html></html>");
    window->en();
    window->Contents1->trigger();
    window->cn();
    window->Contents1->trigger();

    // The order traced: installed English, installed Chinese, then the local English copy by bare
    // name, and again the installed Chinese copy, which has no local copy.
    QCOMPARE(shellCalls.size(), std::size_t{4});
    QCOMPARE(shellCalls[0].target, installed + QStringLiteral("/ReadmeEN.htm"));
    QCOMPARE(shellCalls[1].target, installed + QStringLiteral("/ReadmeCN.htm"));
    QCOMPARE(shellCalls[2].target, QStringLiteral("ReadmeEN.htm"));
    QCOMPARE(shellCalls[3].target, installed + QStringLiteral("/ReadmeCN.htm"));
}

void MainWindowTest::droppedFilesFillTheFieldsOfTheirPage_data() {
    // Rows give the page shown before the drop, the object name dropped on, the dragged names,
    // whether the drop is taken, the page after it and the three fields' texts. "<kept>" marks a
    // field left as it was.
    QTest::addColumn<int>("page");         // the page shown when the drop happens
    QTest::addColumn<QString>("target");   // the control dropped on
    QTest::addColumn<QStringList>("urls"); // names in the folder; "http:" ones as they are
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("edit3");
    const QString keep = QStringLiteral("<kept>");
    QTest::newRow("file on the split path field")
        << 0 << "Edit1" << QStringList{"movie.avi"} << true << 0 << "movie.avi" << keep << keep;
    QTest::newRow("file on the size field")
        << 0 << "Edit4" << QStringList{"movie.avi"} << true << 0 << "movie.avi" << keep << keep;
    QTest::newRow("file on a split page label")
        << 0 << "Label2" << QStringList{"movie.avi"} << true << 0 << "movie.avi" << keep << keep;
    // A plain file is one to split: joined, it would only be copied.
    QTest::newRow("file on the join page: the split page")
        << 1 << "Label3" << QStringList{"movie.avi"} << true << 0 << "movie.avi" << keep << keep;
    QTest::newRow("file on the output field: the split page")
        << 1 << "Edit3" << QStringList{"notes.txt"} << true << 0 << "notes.txt" << keep << keep;
    // A lone name shaped like one of split's volumes, with no set around it, is taken as a file to
    // split.
    QTest::newRow("a name of split's shape alone: the split page")
        << 1 << "Edit2" << QStringList{"notes.ab"} << true << 0 << "notes.ab" << keep << keep;
    QTest::newRow("GNU split's volume: the first volume")
        << 0 << "Edit1" << QStringList{"p.tar.02"} << true << 1 << keep << "p.tar.00"
        << "p.tar";
    QTest::newRow("first piece on the split path field")
        << 0 << "Edit1" << QStringList{"movie.avi.3h0"} << true << 1 << keep << "movie.avi.3h0"
        << "movie.avi";
    QTest::newRow("later piece on the status bar: its first piece")
        << 0 << "StatusBar1" << QStringList{"movie.avi.3h12"} << true << 1 << keep
        << "movie.avi.3h0"
        << "movie.avi";
    QTest::newRow("later piece on the join page: its first piece")
        << 1 << "Edit2" << QStringList{"movie.avi.3h12"} << true << 1 << keep << "movie.avi.3h0"
        << "movie.avi";
    // When a later piece's first piece does not exist, the dropped piece itself fills the field
    // and the output is still derived from it.
    QTest::newRow("later piece whose first piece is missing")
        << 0 << "Edit1" << QStringList{"other.avi.3h5"} << true << 1 << keep << "other.avi.3h5"
        << "other.avi";
    QTest::newRow("numbered volume: the first volume")
        << 0 << "Edit1" << QStringList{"a.7z.002"} << true << 1 << keep << "a.7z.001"
        << "a.7z";
    QTest::newRow("first piece on the join path field")
        << 1 << "Edit2" << QStringList{"movie.avi.3h0"} << true << 1 << keep << "movie.avi.3h0"
        << "movie.avi";
    // A folder and a web address are both refused, with every field left as it was.
    QTest::newRow("a folder") << 0 << "Edit1" << QStringList{"sub"} << false << 0 << keep << keep
                              << keep;
    QTest::newRow("a web address")
        << 0 << "Edit1" << QStringList{"http://www.example.org/movie.avi"} << false << 0 << keep
        << keep << keep;
    // With several items, the first file is used and the folder before it is skipped.
    QTest::newRow("several: the first file")
        << 0 << "Edit1" << QStringList{"sub", "movie.avi", "notes.txt"} << true << 0 << "movie.avi"
        << keep << keep;
}

void MainWindowTest::droppedFilesFillTheFieldsOfTheirPage() {
    QFETCH(int, page);
    QFETCH(QString, target);
    QFETCH(QStringList, urls);
    QFETCH(bool, taken);
    QFETCH(int, pageAfter);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, edit3);
    // The same files exist for every row, so each row's outcome depends only on what is dropped
    // and where.
    for (const char* name :
         {"movie.avi", "notes.txt", "movie.avi.3h0", "movie.avi.3h12", "other.avi.3h5", "a.7z.001",
          "a.7z.002", "notes.ab", "p.tar.00", "p.tar.01", "p.tar.02"})
        WriteFile(*folder / name, "x");
    std::filesystem::create_directory(*folder / "sub");
    const QString kept = QStringLiteral("<kept>");
    // The three path fields are preset to a marker so a field the drop leaves alone shows it.
    for (QLineEdit* edit : {window->Edit1, window->Edit2, window->Edit3})
        edit->setText(kept);
    window->PageControl1->setCurrentIndex(page);
    // Lets the page switch take effect before the target's visibility is checked.
    QApplication::processEvents();
    QList<QUrl> dragged;
    // Names starting with "http:" become web URLs as they are; every other name is a local file in
    // the temporary folder.
    for (const QString& name : urls)
        dragged << (name.startsWith(QLatin1String("http:"))
                        ? QUrl(name)
                        : QUrl::fromLocalFile(q(*folder / name.toStdString())));
    auto* control = window->findChild<QWidget*>(target);
    QVERIFY(control && control->isVisible());

    // The return value shows whether the drop was accepted at all; the page and field checks after
    // it follow from that.
    QCOMPARE(DropOn(control, dragged), taken);
    // Expected texts are names in the folder, except the marker, which is compared as it is.
    auto inFolder = [&](const QString& name) {
        return name == kept ? name : q(*folder / name.toStdString());
    };
    QCOMPARE(window->PageControl1->currentIndex(), pageAfter);
    QCOMPARE(window->Edit1->text(), inFolder(edit1));
    QCOMPARE(window->Edit2->text(), inFolder(edit2));
    QCOMPARE(window->Edit3->text(), inFolder(edit3));
    QCOMPARE(window->Edit4->text(), QString()); // never the address as text
}

void MainWindowTest::droppedTextStillGoesIntoAField() {
    QMimeData text;
    text.setText(QStringLiteral("1400"));
    // Dropping plain text on the size field inserts it as text; no path field is touched.
    QVERIFY(DropOn(window->Edit4, text));
    QCOMPARE(window->Edit4->text(), QStringLiteral("1400"));
    QCOMPARE(window->Edit1->text(), QString());
}

void MainWindowTest::aFileOnTheCommandLineFillsTheFieldsAsADropWould() {
    WriteFile(*folder / "movie.avi", "x");
    WriteFile(*folder / "movie.avi.3h0", "x");
    std::filesystem::create_directory(*folder / "sub");
    QDir::setCurrent(q(folder->path().string()));

    // An empty argument and a folder both leave the split page and its field as they were.
    window->OpenCommandLine(""); // no file: nothing
    QCOMPARE(window->Edit1->text(), QString());
    window->OpenCommandLine("sub"); // a folder
    QCOMPARE(window->Edit1->text(), QString());
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);

    // A relative name is made absolute, since the working directory may move later.
    window->OpenCommandLine("movie.avi");
    QCOMPARE(window->Edit1->text(), q(*folder / "movie.avi"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);

    // An absolute path to a first piece switches to the join page and proposes the output beside
    // it.
    window->OpenCommandLine(*folder / "movie.avi.3h0");
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
    QCOMPARE(window->Edit2->text(), q(*folder / "movie.avi.3h0"));
    QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
    // A plain file while the join page is open: the split page, with it.
    window->Edit1->clear();
    window->OpenCommandLine("movie.avi");
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);
    QCOMPARE(window->Edit1->text(), q(*folder / "movie.avi"));
    QCOMPARE(window->Edit2->text(), q(*folder / "movie.avi.3h0"));

    // A later piece (as xdg-open passes it) stands for its set, joined from its first piece.
    WriteFile(*folder / "movie.avi.3h57", "x");
    // The split page is shown and Edit2 cleared, so the switch and the fields below come from this
    // command line alone.
    window->PageControl1->setCurrentWidget(window->TabSheet1);
    window->Edit2->clear();
    window->OpenCommandLine("movie.avi.3h57");
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
    QCOMPARE(window->Edit2->text(), q(*folder / "movie.avi.3h0"));
    QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
}

// The process has a handler for `signal` in place, as its status in /proc says.
bool catchesSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

void MainWindowTest::theWindowProgramEndsCleanlyOnStopSignals() {
    // The real program with a first piece on its command line, as a file manager starts it.
    WriteFile(*folder / "movie.avi.3h0", "x");
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (const int signal : stopSignals) {
        QProcess program;
        // The child's output is forwarded to the test's own, so its messages show in the test log.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The program's path comes from the KERBOLO_GUI build macro; the first piece is passed as
        // a file manager would pass it.
        program.start(QStringLiteral(KERBOLO_GUI), {q(*folder / "movie.avi.3h0")});
        QVERIFY(program.waitForStarted());
        // Up once it catches the signal (its handlers are in place), however loaded the machine.
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(program.processId(), signal), 30000);
        // A short extra wait after the handlers are in place before checking that the program is
        // still running.
        QTest::qWait(300);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // With the usual signal numbers the exit codes are 143 for SIGTERM, 130 for SIGINT and 129
        // for SIGHUP.
        QCOMPARE(program.exitCode(), 128 + signal); // as the command line ends on it
    }
}

void MainWindowTest::theWindowIsCentredByItsFrame() {
    // The available geometry leaves out panels and docks, so the centre is that of the usable
    // area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window manager tells the frame only once it has taken the window.
    QTRY_VERIFY2(window->frameGeometry().size() != window->size(),
                 "the platform gives the window no frame");
    const auto offCentre = [&] {
        return (window->frameGeometry().center() - screen.center()).manhattanLength();
    };
    // A Manhattan distance of at most 1 allows for the half pixel lost when an odd difference is
    // halved.
    QTRY_VERIFY2(offCentre() <= 1, qPrintable(QStringLiteral("frame %1, screen centre %2,%3")
                                                  .arg(QDebug::toString(window->frameGeometry()))
                                                  .arg(screen.center().x())
                                                  .arg(screen.center().y())));
}

// Rows give the output field's text and where the chooser must open: "~" means the home folder
// with nothing chosen.
void MainWindowTest::folderChooserOpensAtTheOutputsFolderChosen_data() {
    QTest::addColumn<QString>("edit3");   // in the test's folder; "" for an empty field
    QTest::addColumn<QString>("opensAt"); // in the test's folder; "~" for home, nothing chosen
    QTest::newRow("empty output: home") << ""
                                        << "~";
    QTest::newRow("output in a folder: that folder") << "deep/er/other.avi"
                                                     << "deep/er";
    QTest::newRow("output in a folder that is gone: home") << "gone/movie.avi"
                                                           << "~";
}

void MainWindowTest::folderChooserOpensAtTheOutputsFolderChosen() {
    QFETCH(QString, edit3);
    QFETCH(QString, opensAt);
    std::filesystem::create_directories(*folder / "deep/er");
    // Only the home case leaves the chooser without a choice; every other row expects a folder in
    // the temporary folder to be chosen.
    const bool home = opensAt == QLatin1String("~");
    const QString expected = home ? QDir::homePath() : q(*folder / opensAt.toStdString());
    const QString output = edit3.isEmpty() ? edit3 : q(*folder / edit3.toStdString());
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(output);
    struct Seen {
        bool seen = false, okEnabled = false, stillOpenAfterEnter = false, expanded = false,
             inView = false, okAfterPick = false;
        QModelIndexList selected;
        QString typedPath;
    };
    auto seen = std::make_shared<Seen>();
    // The callback records the chooser's state before any input and then tries Enter. It reports
    // through the shared struct, since it runs inside the click.
    WhenModal<QDialog>([seen, expected](QDialog* dialog) {
        seen->seen = true;
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        auto* model = dynamic_cast<platform::FolderTreeModel*>(tree->model());
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        seen->okEnabled = ok->isEnabled();
        for (const QModelIndex& row : tree->selectionModel()->selectedRows())
            seen->selected << row;
        seen->typedPath = dialog->findChild<QLineEdit*>(QStringLiteral("FolderPath"))->text();
        const QModelIndex at = model->index(expected);
        seen->expanded = true;
        // Walks from the expected folder up to the root, requiring every level to be expanded so
        // the folder can be seen.
        for (QModelIndex index = at; index.isValid(); index = index.parent())
            seen->expanded &= tree->isExpanded(index);
        // Scrolling to the row may take some event rounds, so its visibility is polled for up to 3
        // seconds.
        seen->inView = QTest::qWaitFor(
            [&] { return tree->viewport()->rect().intersects(tree->visualRect(at)); }, 3000);
        // The tree takes the focus and Enter is pressed: it confirms what is chosen, and only
        // that (the focus frame alone confirms nothing).
        tree->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tree, Qt::Key_Return);
        QApplication::processEvents();
        seen->stillOpenAfterEnter = dialog->isVisible();
        // When Enter closed the chooser it confirmed the chosen folder, and there is nothing more
        // to do.
        if (!seen->stillOpenAfterEnter)
            return;
        // Picking a folder by hand must enable OK. Rejecting afterwards leaves the output field
        // unchanged, which the home branch checks.
        tree->setCurrentIndex(at); // the user picks a folder
        seen->okAfterPick = ok->isEnabled();
        dialog->reject();
    });
    click(window->SpeedButton4);
    QVERIFY(seen->seen);
    QVERIFY(seen->expanded);
    QVERIFY(seen->inView);
    if (home) {
        // Nothing to confirm until the user picks a folder.
        QVERIFY(!seen->okEnabled);
        QVERIFY(seen->selected.isEmpty());
        QCOMPARE(seen->typedPath, QString());
        QVERIFY(seen->stillOpenAfterEnter);
        QVERIFY(seen->okAfterPick);
        QCOMPARE(window->Edit3->text(), output);
    } else {
        // The output's folder is chosen and shown as its path: OK and Enter take it at once.
        QVERIFY(seen->okEnabled);
        QCOMPARE(seen->selected.size(), 1);
        QCOMPARE(seen->typedPath, expected);
        QVERIFY(!seen->stillOpenAfterEnter);
        QCOMPARE(window->Edit3->text(), expected + QStringLiteral("/movie.avi"));
    }
}

void MainWindowTest::messageBoxesAreWideEnoughForTheirTitle() {
    const QString title = platform::Application::instance()->Title();
    // The least width the message boxes must have for the application's title.
    const int needed = platform::MinimumWidthForTitle(title);
    // The caption, an icon and three title-bar buttons at the least.
    QVERIFY(needed >= QFontMetrics(QApplication::font()).horizontalAdvance(title) + 4 * 24);

    WriteFile(*folder / "f", "x");
    window->Edit1->setText(q(*folder / "f"));
    window->Edit4->setText(QStringLiteral("1"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    QVERIFY2(seen->width >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(seen->width).arg(needed)));

    // "x" is no number, so this split ends in the error box, found by its object name, which must
    // be as wide.
    window->Edit4->setText(QStringLiteral("x"));
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->objectName, QStringLiteral("ErrorBox"));
    QVERIFY2(seen->width >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(seen->width).arg(needed)));
}

// Runs `act` on each modal widget of type T as it appears, up to `times`.
template <typename T> void EachModal(int times, std::function<void(T*)> act) {
    if (times <= 0)
        return;
    WhenModal<T>([times, act](T* modal) {
        act(modal);
        EachModal<T>(times - 1, act);
    });
}

void MainWindowTest::typingAtStartLandsInTheSourceField() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Keys as the window system delivers them: to the window, which hands them to its focus.
    for (const char key : {'a', 'b', 'c'})
        QTest::keyClick(window->windowHandle(), key);
    QCOMPARE(window->Edit1->text(), QStringLiteral("abc"));
    QCOMPARE(QApplication::focusWidget(), window->Edit1);
    // It is first in the tab order: Tab from a window with no focus in it goes there.
    window->Edit1->clearFocus();
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->Edit1);
}

void MainWindowTest::tabReachesEveryControlOfAPageInOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("split") << 0 << QStringList{"Edit1", "SpeedButton1", "Edit4", "SpeedButton2"};
    QTest::newRow("join") << 1
                          << QStringList{"Edit2", "SpeedButton3", "Edit3", "SpeedButton4",
                                         "SpeedButton5"};
}

void MainWindowTest::tabReachesEveryControlOfAPageInOrder() {
    QFETCH(int, page);
    QFETCH(QStringList, order);
    window->PageControl1->setCurrentIndex(page);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The first control gets the focus as if reached by Tab, and each further Tab is sent to
    // whatever holds the focus at that moment.
    window->findChild<QWidget*>(order.front())->setFocus(Qt::TabFocusReason);
    QStringList reached{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, order);
    // And back again with Shift+Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), order[order.size() - 2]);
}

void MainWindowTest::keysPressTheFocusedButtonOrStartThePagesAction_data() {
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message"); // the message box it leads to
    QTest::newRow("Space on the split button")
        << "SpeedButton2" << int(Qt::Key_Space) << "File name cann't empety!";
    QTest::newRow("Enter on the split button")
        << "SpeedButton2" << int(Qt::Key_Return) << "File name cann't empety!";
    QTest::newRow("keypad Enter on the join button")
        << "SpeedButton5" << int(Qt::Key_Enter) << "Please Select the file!";
    QTest::newRow("Enter in the size field")
        << "Edit4" << int(Qt::Key_Return) << "File name cann't empety!";
    QTest::newRow("Enter in the output field")
        << "Edit3" << int(Qt::Key_Return) << "Please Select the file!";
    QTest::newRow("Enter in the path field") << "Edit1" << int(Qt::Key_Return) << "";
    QTest::newRow("Space on the browse button")
        << "SpeedButton1" << int(Qt::Key_Space) << "<file dialog>";
}

void MainWindowTest::keysPressTheFocusedButtonOrStartThePagesAction() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, message);
    auto* control = window->findChild<QWidget*>(focus);
    // The control's parent widget is its page, so its page is shown before it takes the focus.
    window->PageControl1->setCurrentWidget(control->parentWidget());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control);
    auto seen = std::make_shared<QString>();
    if (message.isEmpty()) {
        // A dialog would keep the key press from returning until the test's time is up.
        QTest::keyClick(control, Qt::Key(key));
        QApplication::processEvents();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        return;
    }
    // A message box is answered with OK and its text recorded. Any other dialog is recorded by
    // kind, or as "<other dialog>", and rejected.
    WhenModal<QDialog>([seen](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            *seen = box->text();
            box->button(QMessageBox::Ok)->click();
        } else {
            *seen = qobject_cast<QFileDialog*>(dialog) ? "<file dialog>" : "<other dialog>";
            dialog->reject();
        }
    });
    QTest::keyClick(control, Qt::Key(key));
    // The text is polled, since a dialog may open after the key press returns.
    QTRY_COMPARE(*seen, message);
}

// Each control carries an accessible name in the language in force, the same words as the hints
// and labels, without the labels' colons.
void MainWindowTest::buttonsAndFieldsHaveAccessibleNamesInTheLanguage() {
    const struct {
        QWidget* control;
        const char* english;
        const char* chinese;
    } cases[] = {
        {window->SpeedButton1, "Browse...", "打开要分割的文件"},
        {window->SpeedButton2, "Start Cutting", "开始分割"},
        {window->SpeedButton3, "Browse...", "打开要合并的头文件"},
        {window->SpeedButton4, "Save as", "选择合并后文件保存的路径"},
        {window->SpeedButton5, "Start to join", "开始合并"},
        {window->Edit1, "File to split", "请你指定要分割的文件"},
        {window->Edit4, "Split Size", "文件大小"},
        {window->Edit2, "File to join", "打开要合并的文件"},
        {window->Edit3, "Save as", "输出文件"},
    };
    for (const auto& c : cases)
        QCOMPARE(c.control->accessibleName(), QString::fromUtf8(c.english));
    window->S1->trigger();
    for (const auto& c : cases)
        QCOMPARE(c.control->accessibleName(), QString::fromUtf8(c.chinese));
    // After switching back to English the names return to English.
    window->English1->trigger();
    QCOMPARE(window->SpeedButton2->accessibleName(), QStringLiteral("Start Cutting"));
    // Still no pop-up hints.
    QCOMPARE(window->SpeedButton2->toolTip(), QString());
}

void MainWindowTest::qtsOwnDialogWordsFollowTheLanguage() {
    // The words on the buttons of the file dialog, a message box and the folder chooser.
    auto buttonsOf = [](QDialog* dialog) {
        QStringList words;
        for (auto* box : dialog->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                words << button->text();
        words.sort();
        return words.join(QLatin1Char('|'));
    };
    // Opens the file dialog, the folder chooser and a message box in turn, arming each watcher
    // before its click, and returns the words read in that order.
    auto read = [&, this] {
        auto words = std::make_shared<QStringList>();
        WhenModal<QFileDialog>([words, buttonsOf](QFileDialog* dialog) {
            *words << buttonsOf(dialog);
            dialog->reject();
        });
        click(window->SpeedButton1);
        WhenModal<QDialog>([words, buttonsOf](QDialog* dialog) {
            *words << dialog->windowTitle() + ":" + buttonsOf(dialog);
            dialog->reject();
        });
        click(window->SpeedButton4);
        WhenModal<QMessageBox>([words, buttonsOf](QMessageBox* box) {
            *words << buttonsOf(box);
            box->button(QMessageBox::Ok)->click();
        });
        // Edit1 is emptied so the split button stops at the empty-name message.
        window->Edit1->clear();
        click(window->SpeedButton2);
        return *words;
    };
    window->S1->trigger();
    QCOMPARE(read(), (QStringList{QStringLiteral("取消|打开"),
                                  QStringLiteral("浏览文件夹:取消|新建文件夹(&M)|确定"),
                                  QStringLiteral("确定")}));
    window->English1->trigger();
    // Back in English, Qt's own button words, including the folder chooser's title, follow.
    QCOMPARE(read(), (QStringList{QStringLiteral("Cancel|Open"),
                                  QStringLiteral("Browse for Folder:&Make New Folder|Cancel|OK"),
                                  QStringLiteral("OK")}));
}

void MainWindowTest::filePickersOpenAtTheFieldsFolderElseWhereTheyWereLast() {
    for (const char* name : {"a/movie.avi", "b/notes.txt", "c/set.avi.3h0"}) {
        std::filesystem::create_directories((folder->path() / name).parent_path());
        WriteFile(*folder / name, "x");
    }
    // Where the next dialog opens, and the file it picks there ("" cancels).
    auto openedAt = [this](QToolButton* button, const QString& pick) {
        auto at = std::make_shared<QString>();
        WhenModal<QFileDialog>([at, pick](QFileDialog* dialog) {
            *at = dialog->directory().absolutePath();
            if (pick.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(pick);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        click(button);
        return *at;
    };
    const QString a = q(*folder / "a"), b = q(*folder / "b"), c = q(*folder / "c");
    window->Edit1->setText(q(*folder / "a/movie.avi"));
    // The field names a file in "a", so the dialog opens there; picking in "b" fills the field.
    QCOMPARE(openedAt(window->SpeedButton1, q(*folder / "b/notes.txt")), a);
    QCOMPARE(window->Edit1->text(), q(*folder / "b/notes.txt"));
    // A field naming a missing file gives no folder, so the dialog opens where the last pick was,
    // "b", not in the working directory just set.
    window->Edit1->setText(q(*folder / "gone/movie.avi")); // no such file: where it was last
    QDir::setCurrent(q(folder->path().string()));
    QCOMPARE(openedAt(window->SpeedButton1, QString()), b);
    // The join page's field names a file in c.
    window->Edit2->setText(q(*folder / "c/set.avi.3h0"));
    QCOMPARE(openedAt(window->SpeedButton3, QString()), c);
    // A cancelled dialog was last in c as well.
    window->Edit2->clear();
    // With the field empty, the dialog opens where the last dialog was, "c", even though that
    // dialog was cancelled.
    QCOMPARE(openedAt(window->SpeedButton3, QString()), c);
}

void MainWindowTest::folderChooserMakesANewFolderAndTakesATypedPath() {
    std::filesystem::create_directories(*folder / "out");
    std::filesystem::create_directories(*folder / "typed here");
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(q(*folder / "out/movie.avi"));
    // In Chinese, the new folder made by the chooser gets the Chinese default name.
    window->cn();
    auto made = std::make_shared<bool>(false);
    WhenModal<QDialog>([made, this](QDialog* dialog) {
        auto* newFolder = dialog->findChild<QPushButton*>(QStringLiteral("NewFolder"));
        QTest::mouseClick(newFolder, Qt::LeftButton);
        *made = QTest::qWaitFor(
            [this] { return std::filesystem::is_directory(*folder / "out/新建文件夹"); }, 3000);
        auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("FolderPath"));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // The new folder is chosen; a typed path that names no folder cannot be confirmed.
        path->selectAll();
        // A typed path that names no folder must disable OK; one naming an existing folder must
        // enable it again.
        QTest::keyClicks(path, q(*folder / "nowhere"));
        const bool okForNowhere = ok->isEnabled();
        path->selectAll();
        QTest::keyClicks(path, q(*folder / "typed here"));
        // Enter in the path field confirms only when both checks held; otherwise the chooser is
        // cancelled and the output check fails.
        if (!okForNowhere && ok->isEnabled())
            QTest::keyClick(path, Qt::Key_Return);
        else
            dialog->reject();
    });
    click(window->SpeedButton4);
    QVERIFY(*made);
    QCOMPARE(window->Edit3->text(), q(*folder / "typed here/movie.avi"));
}

// Rows give the language, the answer given to the replace question and whether the join must then
// happen.
void MainWindowTest::replacingAnExistingOutputIsAskedFirst_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("answer"); // Yes, No, Escape, Enter (the default)
    QTest::addColumn<bool>("joined");
    QTest::newRow("Yes") << false << "Yes" << true;
    QTest::newRow("No") << false << "No" << false;
    QTest::newRow("Escape") << false << "Escape" << false;
    QTest::newRow("Enter takes the default, No") << false << "Enter" << false;
    QTest::newRow("Chinese, Yes") << true << "Yes" << true;
    QTest::newRow("Chinese, Escape") << true << "Escape" << false;
}

void MainWindowTest::replacingAnExistingOutputIsAskedFirst() {
    QFETCH(bool, chinese);
    QFETCH(QString, answer);
    QFETCH(bool, joined);
    if (chinese)
        window->cn();
    WriteFile(*folder / "movie.avi.3h0", "new ");
    WriteFile(*folder / "movie.avi.3h1", "mov");
    WriteFile(*folder / "movie.avi", "another movie of that name");
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(q(*folder / "movie.avi"));
    struct Seen {
        QString title, text, defaultButton, yes, no;
        QStringList messages;
    };
    auto seen = std::make_shared<Seen>();
    WhenModal<QMessageBox>([seen, answer](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        // The default button's text is kept to compare with No's, proving that No is the default.
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen->yes = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->text() : "";
        seen->no = box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : "";
        if (answer == QLatin1String("Yes"))
            box->button(QMessageBox::Yes)->click();
        else if (answer == QLatin1String("No"))
            box->button(QMessageBox::No)->click();
        else
            QTest::keyClick(box,
                            answer == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        if (box->isVisible())
            box->done(0); // not answered by the key: ends the test's wait, and the check fails
        // After Yes the join goes on and shows one success box, so a watcher for it is armed.
        if (answer == QLatin1String("Yes"))
            EachModal<QMessageBox>(1, [seen](QMessageBox* message) {
                seen->messages << message->text();
                message->button(QMessageBox::Ok)->click();
            });
    });
    click(window->SpeedButton5);
    // After Yes the success box may come later, so its count is polled before the checks.
    if (joined)
        QTRY_COMPARE(seen->messages.size(), 1);
    // A short wait lets any unexpected box appear, so the "nothing happens" rows would see it.
    QTest::qWait(100);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    QCOMPARE(seen->text, chinese ? QStringLiteral("movie.avi 已存在，要替换吗？")
                                 : QStringLiteral("movie.avi already exists. Replace it?"));
    QCOMPARE(seen->defaultButton, seen->no);
    QCOMPARE(seen->yes, chinese ? QStringLiteral("是(&Y)") : QStringLiteral("&Yes"));
    // Joined, the output is "new " plus "mov", which is "new mov"; otherwise the older file is
    // untouched.
    QCOMPARE(ReadFile(*folder / "movie.avi"),
             std::string(joined ? "new mov" : "another movie of that name"));
    if (joined) {
        QCOMPARE(seen->messages,
                 QStringList{chinese ? QStringLiteral("合并成功!") : QStringLiteral("Success!")});
        QCOMPARE(window->Edit2->text(), QString());
    } else {
        QCOMPARE(seen->messages, QStringList{}); // nothing happens
        QCOMPARE(window->Edit2->text(), q(*folder / "movie.avi.3h0"));
        QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
    }
}

void MainWindowTest::namesThatArriveAsBytesKeepThem() {
    // A name that is no UTF-8 (Latin-1 "café" and GBK "测试"), from a drop and from the command
    // line: the field shows it, the action uses its bytes.
    const std::string latin1 = *folder / "caf\xE9.bin";
    const std::string gbk = *folder / "\xB2\xE2\xCA\xD4.bin";
    WriteFile(latin1, PatternBytes(3000));
    QMimeData data;
    // The URI list is built by hand with the folder's path percent-encoded, keeping slashes, and
    // the name's byte left percent-encoded, as a file manager sends a name that is not UTF-8.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + QUrl::toPercentEncoding(q(folder->path().string()), "/") +
                     "/caf%E9.bin\r\n");
    QVERIFY(DropOn(window->Edit1, data));
    // The field shows the replacement character where the byte is, while the split must still use
    // the original bytes.
    QCOMPARE(window->Edit1->text(), q(folder->path().string()) + QStringLiteral("/caf\uFFFD.bin"));
    window->Edit4->setText(QStringLiteral("1"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    // 3000 bytes in 1024-byte pieces gives 1024, 1024 and 952, so the third piece, .3h2, holds 952
    // bytes.
    QCOMPARE(ReadFile(latin1 + ".3h2").size(), std::size_t{952});

    // From the command line into the join page; under a GBK locale the name reads as it is.
    std::filesystem::remove(latin1);
    window->OpenCommandLine(latin1 + ".3h0");
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
    seen = AcceptNextMessage();
    click(window->SpeedButton5);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    QCOMPARE(ReadFile(latin1), PatternBytes(3000));

    // The name code set is GBK only while the command line is read, so the fields decode the name
    // under GBK. It is back to UTF-8 before the checks and the join.
    platform::SetNameCodeSet("GBK");
    WriteFile(gbk + ".3h0", "x");
    window->OpenCommandLine(gbk + ".3h0");
    platform::SetNameCodeSet("UTF-8");
    QCOMPARE(window->Edit2->text(), q(folder->path().string()) + QStringLiteral("/测试.bin.3h0"));
    QCOMPARE(window->Edit3->text(), q(folder->path().string()) + QStringLiteral("/测试.bin"));
    seen = AcceptNextMessage();
    click(window->SpeedButton5);
    QCOMPARE(seen->text, QStringLiteral("Success!"));
    QCOMPARE(ReadFile(gbk), std::string("x"));
}

void MainWindowTest::namesThatCannotBeHeldAreRefusedWithTheReason_data() {
    QTest::addColumn<QString>("codeSet");
    QTest::addColumn<QString>("how"); // typed, or edited after a drop
    QTest::addColumn<QString>("message");
    // The %1 in each message is filled with the name the field held, as the comparison in the test
    // does.
    QTest::newRow("edited name with unreadable bytes")
        << "UTF-8"
        << "edited"
        << "The name %1 holds bytes that are no characters of this system's character set "
           "(UTF-8), so it cannot be used as typed or picked. Drop the file on the window or "
           "name it on the command line.";
    QTest::newRow("typed character GBK has no place for")
        << "GBK"
        << "typed"
        << "The name %1 has characters that this system's character set (GBK) cannot hold.";
}

void MainWindowTest::namesThatCannotBeHeldAreRefusedWithTheReason() {
    QFETCH(QString, codeSet);
    QFETCH(QString, how);
    QFETCH(QString, message);
    WriteFile(*folder / "caf\xE9.bin", "x");
    QString name;
    // "edited": the name arrives through the command line, then a typed character makes the
    // field's text the only source of the name.
    if (how == QLatin1String("edited")) {
        window->OpenCommandLine(*folder / "caf\xE9.bin");
        window->Edit1->setFocus();
        QTest::keyClick(window->Edit1, Qt::Key_End);
        QTest::keyClicks(window->Edit1, "2"); // now "café.bin2", its bytes lost
        name = window->Edit1->text();
    } else {
        name = q(*folder / "movie\u00E9\U0001F600.avi"); // é is GBK's, the emoji is not
        window->Edit1->setText(name);
    }
    // The code set is changed after the field is filled and restored right after the click, so
    // only the split's check sees it.
    platform::SetNameCodeSet(codeSet.toStdString());
    window->Edit4->setText(QStringLiteral("1"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    platform::SetNameCodeSet("UTF-8");
    QCOMPARE(seen->text, message.arg(name));
    // After the refusal the folder still holds only the file written at the start: no piece and no
    // record.
    QCOMPARE(folder->names(), std::vector<std::string>{"caf\xE9.bin"});
}

void MainWindowTest::theWindowProgramsCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a pattern
    QTest::addColumn<QString>("err"); // a pattern
    const QString none = QStringLiteral("^$");
    // The usage line must start standard output; the pattern's anchors pin where each text must
    // stand.
    const QString usage = QStringLiteral("^Usage: Kerbolo \\[OPTION\\]\\.\\.\\. \\[FILE\\]\n");
    const QString tryHelp = QStringLiteral("\nTry 'Kerbolo --help' for more information\\.\n$");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << none;
    QTest::newRow("-h, and a file") << QStringList{"-h", "movie.avi"} << 0 << usage << none;
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("^Kerbolo " KERBOLO_VERSION "\n$") << none;
    QTest::newRow("-v") << QStringList{"-v"} << 0
                        << QStringLiteral("^Kerbolo " KERBOLO_VERSION "\n$") << none;
    QTest::newRow("unknown long option")
        << QStringList{"--bogus", "movie.avi"} << 2 << none
        << QStringLiteral("^Kerbolo: Unknown option 'bogus'\\.") + tryHelp;
    QTest::newRow("unknown short option")
        << QStringList{"-x"} << 2 << none
        << QStringLiteral("^Kerbolo: Unknown option 'x'\\.") + tryHelp;
    // Qt's own command-line options are refused like any unknown option, with exit code 2.
    QTest::newRow("Qt's own option") << QStringList{"-style", "fusion"} << 2 << none
                                     << QStringLiteral("^Kerbolo: Unknown options?");
    // After "--", "--help" is a file name, so the window opens instead of the help text.
    QTest::newRow("--help after -- is a file name")
        << QStringList{"--", "--help"} << -1 << none << none;
    // A second file only gives a warning on standard error; the window still opens with the first.
    QTest::newRow("a second file is ignored")
        << QStringList{"movie.avi", "notes.txt"} << -1 << none
        << QStringLiteral("^Kerbolo: notes\\.txt: ignored: one file at a time\n$");
}

void MainWindowTest::theWindowProgramsCommandLine() {
    QFETCH(QStringList, arguments);
    // A negative exit code marks the rows where the window opens; it is then ended by SIGTERM.
    QFETCH(int, exitCode); // -1: the window opens (and is then ended by SIGTERM)
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display, help and errors must still be printed. Only the window rows get the
    // offscreen platform, so they can open a window.
    environment.remove(QStringLiteral("DISPLAY")); // help and errors need no display
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (exitCode < 0)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(q(folder->path().string()));
    program.start(QStringLiteral(KERBOLO_GUI), arguments);
    QVERIFY(program.waitForStarted());
    if (exitCode < 0) {
        // 1.5 seconds for the window to come up, then the program must still be running before it
        // is sent SIGTERM.
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running); // the window is up
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    }
    QVERIFY(program.waitForFinished(10000));
    const QString shownOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    QString shownErr = QString::fromLocal8Bit(program.readAllStandardError());
    // Qt's own notes on the way (an offscreen platform's) are not the program's words.
    shownErr.remove(QRegularExpression(QStringLiteral("^(QStandardPaths|This plugin)[^\n]*\n"),
                                       QRegularExpression::MultilineOption));
    // Window rows end through SIGTERM, so 128 + 15 = 143; the others must give their row's exit
    // code.
    QCOMPARE(program.exitCode(), exitCode < 0 ? 128 + SIGTERM : exitCode);
    QVERIFY2(QRegularExpression(out).match(shownOut).hasMatch(), qPrintable(shownOut));
    QVERIFY2(QRegularExpression(err).match(shownErr).hasMatch(), qPrintable(shownErr));
}

int main(int argc, char** argv) {
    // Locale facts are read before the application exists.
    platform::ReadLocaleFacts();
    platform::SetDecimalSeparator("."); // the size texts below are written with a full stop
    platform::Application app(argc, argv);
    // The application's title is set here; the message tests compare each box's title with
    // Application::Title.
    TakeTitleFromExecutable(app);
    // Closing the window in one test must not end the event loop that later tests run in.
    app.setQuitOnLastWindowClosed(false);
    MainWindowTest test;
    // The command line goes to QTest, so its options select tests and output formats.
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
