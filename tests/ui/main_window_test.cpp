#include "engine/piece_naming.h"
#include "modal_driver.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "platform/qt/messages.h"
#include "platform/qt/shell.h"
#include "temp_folder.h"
#include "ui/Main.h"
#include "ui/maker.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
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

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct ShellCall {
    QString target;
    QString workingDirectory;
};

// Picks `path` in the next file-open dialog, after reading its filter; an empty path cancels.
std::shared_ptr<QString> PickInOpenDialog(const QString& path) {
    auto filter = std::make_shared<QString>();
    WhenModal<QFileDialog>([filter, path](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        *filter = types ? types->currentText() : QStringLiteral("<no filter box>");
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept"); // what the Open button does
    });
    return filter;
}

// Chooses `folder` in the next folder chooser, after reading its instruction; empty cancels.
std::shared_ptr<QString> ChooseInFolderChooser(const QString& folder) {
    auto instruction = std::make_shared<QString>();
    WhenModal<QDialog>([instruction, folder](QDialog* dialog) {
        *instruction = dialog->findChild<QLabel*>(QStringLiteral("Instruction"))->text();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        auto* model = static_cast<QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(folder));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    return instruction;
}

// Drags `data` over `target` and drops it there, through the window as the window system
// delivers a drag, so the widget that takes it is found as in real use. True when it was taken.
bool DropOn(QWidget* target, const QMimeData& data) {
    QWindow* window = target->window()->windowHandle();
    const QPointF at = target->mapTo(target->window(), target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// Files as a file manager drags them: the addresses, and the same as text.
bool DropOn(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QStringList addresses;
    for (const QUrl& url : urls)
        addresses << url.toString();
    data.setText(addresses.join(QLatin1Char('\n')));
    return DropOn(target, data);
}

} // namespace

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
    void aSizeThatIsNoNumberReachesTheErrorBoxAndTheWindowCarriesOn();
    void joinOutcomesThroughTheButton_data();
    void joinOutcomesThroughTheButton();
    void joinSucceedsAndEmptiesBothFields();
    void statusBarShowsTheHintOfTheButtonUnderThePointer();
    void splitPickerFillsTheSourceAndFollowsTheLanguage();
    void firstPiecePickerProposesTheOutput();
    void folderPickerBuildsTheOutputPath();
    void helpOpensTheDocumentOfTheLanguageInTheWorkingDirectory();
    void feedbackAndHomePageGoToTheShell();
    void exitAndTheCloseBoxBothEndTheProgram();
    void titleComesFromTheExecutableName();
    void helpFallsBackToTheInstalledDocuments();
    void droppedFilesFillTheFieldsOfTheirPage_data();
    void droppedFilesFillTheFieldsOfTheirPage();
    void droppedTextStillGoesIntoAField();
    void aFileOnTheCommandLineFillsTheFieldsAsADropWould();
    void theWindowProgramEndsCleanlyOnStopSignals();
    void theWindowIsCentredByItsFrame();
    void folderChooserOpensAtHomeWithNothingChosen_data();
    void folderChooserOpensAtHomeWithNothingChosen();
    void messageBoxesAreWideEnoughForTheirTitle();

private:
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<TMainf> window;
    std::unique_ptr<TempFolder> folder;
    std::vector<ShellCall> shellCalls;
    QString startDirectory;
};

void MainWindowTest::init() {
    startDirectory = QDir::currentPath();
    folder = std::make_unique<TempFolder>();
    shellCalls.clear();
    platform::SetShellHandlerForTests([this](const QString& target) {
        shellCalls.push_back({target, QDir::currentPath()});
    });
    window = std::make_unique<TMainf>();
    window->FormCreate();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowTest::cleanup() {
    window.reset();
    platform::SetShellHandlerForTests({});
    QDir::setCurrent(startDirectory);
    folder.reset();
}

void MainWindowTest::startsInEnglishOnTheSplitPage() {
    QCOMPARE(window->windowTitle(), QStringLiteral("Kerbolo"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);
    QCOMPARE(window->LangCode(), QStringLiteral("EN"));
    QCOMPARE(window->O1->title(), QStringLiteral("&File"));
    QCOMPARE(window->Label1->text(), QStringLiteral("File to split:"));
    QCOMPARE(window->PageControl1->tabText(1), QStringLiteral("Join"));
    QCOMPARE(window->StatusPanel0->text(), QString());
    QCOMPARE(window->StatusPanel1->text(), maker::HomePage());
    // Texts that neither language touches stay as the stored layout has them.
    QCOMPARE(window->Language1->title(), QStringLiteral("&Language"));
    QCOMPARE(window->S1->text(), QStringLiteral("简体中文(&S)"));
    QCOMPARE(window->English1->text(), QStringLiteral("&English"));
    QCOMPARE(window->Label10->text(), QStringLiteral("KB"));
    QVERIFY(window->N1->isSeparator());
    QCOMPARE(window->Contents1->shortcut(), QKeySequence(Qt::Key_F1));

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QCOMPARE(window->width(), 307);
    QCOMPARE(window->font().family(), QStringLiteral("宋体"));
    QCOMPARE(window->font().pixelSize(), 12);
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
        QVERIFY2(l.label->width() >= l.label->sizeHint().width(), qPrintable(l.label->text()));
    }
    QCOMPARE(window->centralWidget(), window->Panel1);
    QCOMPARE(window->PageControl1->pos(), QPoint(7, 7));
    QCOMPARE(window->Panel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(window->StatusBar1->height(), 19);
    QCOMPARE(window->StatusPanel0->width(), 136);
    QVERIFY(window->StatusPanel1->x() > window->StatusPanel0->x() + 135);
    window->resize(500, window->height());
    QApplication::processEvents();
    QVERIFY(window->StatusPanel1->geometry().right() > 400);
    for (QToolButton* button : {window->SpeedButton1, window->SpeedButton2, window->SpeedButton3,
                                window->SpeedButton4, window->SpeedButton5}) {
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        QVERIFY(!button->icon().pixmap(16, QIcon::Disabled).isNull());
    }
    QCOMPARE(window->ImageList1.Count(), 5);
    QVERIFY(!window->E1->icon().isNull());
    QVERIFY(!window->HomePage1->icon().isNull());
    QVERIFY(window->Contents1->icon().isNull());
}

void MainWindowTest::switchesLanguageBothWaysKeepingWhatWasTyped() {
    QTest::keyClicks(window->Edit1, "typed source");
    QTest::keyClicks(window->Edit4, "12");
    window->Edit2->setText(QStringLiteral("first piece"));
    window->Edit3->setText(QStringLiteral("output"));
    window->PageControl1->setCurrentWidget(window->TabSheet2);

    window->S1->trigger();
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
    QCOMPARE(window->Language1->title(), QStringLiteral("&Language"));

    window->S1->trigger(); // the language in force again: nothing changes
    QCOMPARE(window->Label1->text(), QStringLiteral("请你指定要分割的文件:"));

    window->English1->trigger();
    QCOMPARE(window->Label1->text(), QStringLiteral("File to split:"));
    QCOMPARE(window->SpeedButton1->property("hint").toString(), QStringLiteral("Browse..."));
    QCOMPARE(window->SpeedButton3->property("hint").toString(), QStringLiteral("Browse..."));
    QCOMPARE(window->LangCode(), QStringLiteral("EN"));

    QCOMPARE(window->Edit1->text(), QStringLiteral("typed source"));
    QCOMPARE(window->Edit4->text(), QStringLiteral("12"));
    QCOMPARE(window->Edit2->text(), QStringLiteral("first piece"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("output"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
}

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
    QTest::newRow("too large") << "movie.avi"
                               << "1953125"
                               << "Too enough for this file,Please reset the file size!"
                               << "";
    QTest::newRow("too small") << "movie.avi"
                               << "."
                               << "The piece size must be at least one byte!"
                               << "";
    QTest::newRow("missing") << "missing"
                             << "2"
                             << "Open file error!"
                             << "";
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
    WriteFile(*folder / "movie.avi", PatternBytes(5000));
    const QString path =
        source.isEmpty() || source.trimmed().isEmpty() ? source : q(*folder / source.toStdString());
    window->Edit1->setText(path);
    window->Edit4->setText(size);
    window->SpeedButton1->setFocus();
    window->Edit2->setFocus(); // somewhere else, to see the focus move
    const auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    QCOMPARE(seen->text, message);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    QCOMPARE(seen->icon, QMessageBox::NoIcon);
    QCOMPARE(seen->buttons, 1);
    if (!focus.isEmpty())
        QCOMPARE(window->focusWidget()->objectName(), focus);
    QCOMPARE(window->Edit1->text(), path);
    QCOMPARE(window->Edit4->text(), size);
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
    QCOMPARE(window->PieceSize, 2048);
    QCOMPARE(folder->names().size(), std::size_t{4});

    window->cn();
    window->Edit4->setText(QStringLiteral("1"));
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->text, QStringLiteral("分割成功!"));
    QCOMPARE(window->PieceSize, 1024);
    QCOMPARE(window->Edit1->text(), q(source));
    QCOMPARE(ReadFile(engine::PiecePath(source, 4)).size(), std::size_t{904});
}

void MainWindowTest::aSizeThatIsNoNumberReachesTheErrorBoxAndTheWindowCarriesOn() {
    window->Edit1->setText(q(*folder / "not even there"));
    window->Edit4->setText(QStringLiteral("12KB"));
    auto seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QVERIFY(seen->seen);
    QCOMPARE(seen->text, QStringLiteral("'12KB' is not a valid floating point value."));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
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
    QTest::newRow("empty output") << "x.3h0"
                                  << ""
                                  << "Please select a folder!";
    QTest::newRow("output is a piece") << "x.3h0"
                                       << "x.3h1"
                                       << "The output file cannot be one of the pieces!";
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
    auto inFolder = [this](const QString& name) {
        return name.isEmpty() ? name : q(*folder / name.toStdString());
    };
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(inFolder(first));
    window->Edit3->setText(inFolder(output));
    window->Edit2->setFocus();
    const auto seen = AcceptNextMessage();
    click(window->SpeedButton5);
    QCOMPARE(seen->text, message);
    QCOMPARE(seen->title, platform::Application::instance()->Title());
    QCOMPARE(window->Edit2->text(), inFolder(first));
    QCOMPARE(window->Edit3->text(), inFolder(output));
    QCOMPARE(window->focusWidget(), window->Edit2);
    QCOMPARE(folder->names(), (std::vector<std::string>{"x.3h0", "x.3h1"}));
}

void MainWindowTest::joinSucceedsAndEmptiesBothFields() {
    const std::string source = *folder / "movie.avi";
    const std::string bytes = PatternBytes(5000);
    WriteFile(source, bytes);
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("2"));
    AcceptNextMessage();
    click(window->SpeedButton2);
    std::filesystem::remove(source);

    window->cn();
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(engine::PiecePath(source, 0)));
    window->Edit3->setText(q(source));
    // The fields still hold their texts while the message is up.
    auto fieldsWhileShown = std::make_shared<QString>();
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

void MainWindowTest::statusBarShowsTheHintOfTheButtonUnderThePointer() {
    PointAt(window->Edit1);
    QTRY_COMPARE(window->StatusPanel0->text(), QString());
    PointAt(window->SpeedButton2);
    QTRY_COMPARE(window->StatusPanel0->text(), QStringLiteral("Start Cutting"));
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
    auto filter = PickInOpenDialog(QString());
    click(window->SpeedButton1);
    QCOMPARE(*filter, QStringLiteral("Any File(*.*)"));
    QCOMPARE(window->Edit1->text(), QStringLiteral("before"));

    window->cn();
    filter = PickInOpenDialog(q(picked));
    click(window->SpeedButton1);
    QCOMPARE(*filter, QStringLiteral("所有文件(*.*)"));
    QCOMPARE(window->Edit1->text(), q(picked));
    QCOMPARE(QDir::currentPath(), q(folder->path().string()));
    QVERIFY(window->OpenDialog1.FileName == q(picked));
}

void MainWindowTest::firstPiecePickerProposesTheOutput() {
    const std::string piece = *folder / "movie.avi.3h0";
    WriteFile(piece, "x");
    window->Edit3->setText(QStringLiteral("kept"));
    auto filter = PickInOpenDialog(QString());
    click(window->SpeedButton3);
    QCOMPARE(*filter, QStringLiteral("First Join file(*.3h0)"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("kept"));

    filter = PickInOpenDialog(q(piece));
    click(window->SpeedButton3);
    QCOMPARE(window->Edit2->text(), q(piece));
    QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
}

void MainWindowTest::folderPickerBuildsTheOutputPath() {
    std::filesystem::create_directory(*folder / "out");
    const QString out = q(*folder / "out");
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(QStringLiteral("kept"));

    auto instruction = ChooseInFolderChooser(QString());
    click(window->SpeedButton4);
    QCOMPARE(*instruction, QStringLiteral("Save as"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("kept"));

    ChooseInFolderChooser(out);
    click(window->SpeedButton4);
    QCOMPARE(window->Edit3->text(), out + QStringLiteral("/movie.avi"));

    ChooseInFolderChooser(QStringLiteral("/"));
    click(window->SpeedButton4);
    QCOMPARE(window->Edit3->text(), QStringLiteral("//movie.avi"));

    window->cn();
    window->Edit2->clear();
    instruction = ChooseInFolderChooser(out);
    click(window->SpeedButton4);
    QCOMPARE(*instruction, QStringLiteral("选择合并后文件保存的路径"));
    QCOMPARE(window->Edit3->text(), out + QStringLiteral("/"));
}

void MainWindowTest::helpOpensTheDocumentOfTheLanguageInTheWorkingDirectory() {
    auto activate = [this] {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    };
    // The documents are in the current folder, which keeps precedence over the installed ones.
    for (const char* name : {"ReadmeEN.htm", "ReadmeCN.htm", "elsewhere/ReadmeEN.htm"}) {
        std::filesystem::create_directories((folder->path() / name).parent_path());
        WriteFile(*folder / name, "<html></html>");
    }
    QDir::setCurrent(q(folder->path().string()));
    window->Contents1->trigger();
    window->cn();
    QVERIFY(activate());
    QTest::keyClick(window->Edit1, Qt::Key_F1); // F1 from inside an edit field
    const std::string picked = *folder / "elsewhere/piece.3h0";
    WriteFile(picked, "x");
    PickInOpenDialog(q(picked));
    click(window->SpeedButton3);
    window->en();
    QVERIFY(activate());
    QTest::keyClick(window->PageControl1, Qt::Key_F1);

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
    QCOMPARE(shellCalls[0].target, QStringLiteral("mailto:") + maker::Email());
    QCOMPARE(shellCalls[1].target, maker::HomePage());
}

void MainWindowTest::exitAndTheCloseBoxBothEndTheProgram() {
    // Each way of closing must end the message loop, as it ends the program.
    const std::function<void()> ways[] = {[this] { window->E1->trigger(); },
                                          [this] { window->close(); }};
    qApp->setQuitOnLastWindowClosed(true);
    for (const auto& closeTheWindow : ways) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        bool timedOut = false;
        QObject round; // the time-out ends with this round, not in a later test
        QTimer::singleShot(0, closeTheWindow);
        QTimer::singleShot(5000, &round, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        const int exitCode = QCoreApplication::exec();
        QVERIFY(!timedOut);
        QCOMPARE(exitCode, 0);
        QVERIFY(!window->isVisible());
    }
    qApp->setQuitOnLastWindowClosed(false);
}

void MainWindowTest::titleComesFromTheExecutableName() {
    const struct {
        const char* executable;
        const char* title;
    } cases[] = {
        {"C:\\Program Files\\Kerbolo\\Kerbolo.exe", "Kerbolo"},
        {"D:\\tools\\MyTool.exe", "Mytool"},
        {"/usr/bin/Kerbolo", "Kerbolo"},
        {"/opt/KERBOLO.bin.x", "Kerbolo"},
    };
    for (const auto& c : cases)
        QCOMPARE(platform::Application::TitleFromExecutable(QString::fromUtf8(c.executable)),
                 QString::fromUtf8(c.title));
}

void MainWindowTest::helpFallsBackToTheInstalledDocuments() {
    // Started from a folder without the documents: the copies beside the program are opened.
    QDir::setCurrent(q(folder->path().string()));
    const QString installed = QCoreApplication::applicationDirPath();
    QVERIFY2(QFileInfo::exists(installed + QStringLiteral("/ReadmeEN.htm")), "no copy to find");
    window->Contents1->trigger();
    window->cn();
    window->Contents1->trigger();
    // Only the English one here: the Chinese one is still the installed copy.
    WriteFile(*folder / "ReadmeEN.htm", "<html></html>");
    window->en();
    window->Contents1->trigger();
    window->cn();
    window->Contents1->trigger();

    QCOMPARE(shellCalls.size(), std::size_t{4});
    QCOMPARE(shellCalls[0].target, installed + QStringLiteral("/ReadmeEN.htm"));
    QCOMPARE(shellCalls[1].target, installed + QStringLiteral("/ReadmeCN.htm"));
    QCOMPARE(shellCalls[2].target, QStringLiteral("ReadmeEN.htm"));
    QCOMPARE(shellCalls[3].target, installed + QStringLiteral("/ReadmeCN.htm"));
    // Nowhere at all: the bare name, which the desktop then fails to open without a word.
    QCOMPARE(platform::DocumentPath(QStringLiteral("NoSuchDocument.htm")),
             QStringLiteral("NoSuchDocument.htm"));
}

void MainWindowTest::droppedFilesFillTheFieldsOfTheirPage_data() {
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
    QTest::newRow("file on the join page")
        << 1 << "Label3" << QStringList{"movie.avi"} << true << 1 << keep << "movie.avi"
        << "movie";
    QTest::newRow("file on the output field")
        << 1 << "Edit3" << QStringList{"notes.txt"} << true << 1 << keep << "notes.txt"
        << "notes";
    QTest::newRow("first piece on the split path field")
        << 0 << "Edit1" << QStringList{"movie.avi.3h0"} << true << 1 << keep << "movie.avi.3h0"
        << "movie.avi";
    QTest::newRow("later piece on the status bar")
        << 0 << "StatusBar1" << QStringList{"movie.avi.3h12"} << true << 1 << keep
        << "movie.avi.3h12"
        << "movie.avi";
    QTest::newRow("first piece on the join path field")
        << 1 << "Edit2" << QStringList{"movie.avi.3h0"} << true << 1 << keep << "movie.avi.3h0"
        << "movie.avi";
    QTest::newRow("a folder") << 0 << "Edit1" << QStringList{"sub"} << false << 0 << keep << keep
                              << keep;
    QTest::newRow("a web address")
        << 0 << "Edit1" << QStringList{"http://www.example.org/movie.avi"} << false << 0 << keep
        << keep << keep;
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
    for (const char* name : {"movie.avi", "notes.txt", "movie.avi.3h0", "movie.avi.3h12"})
        WriteFile(*folder / name, "x");
    std::filesystem::create_directory(*folder / "sub");
    const QString kept = QStringLiteral("<kept>");
    for (QLineEdit* edit : {window->Edit1, window->Edit2, window->Edit3})
        edit->setText(kept);
    window->PageControl1->setCurrentIndex(page);
    QApplication::processEvents();
    QList<QUrl> dragged;
    for (const QString& name : urls)
        dragged << (name.startsWith(QLatin1String("http:"))
                        ? QUrl(name)
                        : QUrl::fromLocalFile(q(*folder / name.toStdString())));
    auto* control = window->findChild<QWidget*>(target);
    QVERIFY(control && control->isVisible());

    QCOMPARE(DropOn(control, dragged), taken);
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
    QVERIFY(DropOn(window->Edit4, text));
    QCOMPARE(window->Edit4->text(), QStringLiteral("1400"));
    QCOMPARE(window->Edit1->text(), QString());
}

void MainWindowTest::aFileOnTheCommandLineFillsTheFieldsAsADropWould() {
    WriteFile(*folder / "movie.avi", "x");
    WriteFile(*folder / "movie.avi.3h0", "x");
    std::filesystem::create_directory(*folder / "sub");
    QDir::setCurrent(q(folder->path().string()));

    window->OpenCommandLine(""); // no file: nothing
    QCOMPARE(window->Edit1->text(), QString());
    window->OpenCommandLine("sub"); // a folder
    QCOMPARE(window->Edit1->text(), QString());
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);

    // A relative name is made absolute, since the working directory may move later.
    window->OpenCommandLine("movie.avi");
    QCOMPARE(window->Edit1->text(), q(*folder / "movie.avi"));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);

    window->OpenCommandLine(*folder / "movie.avi.3h0");
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
    QCOMPARE(window->Edit2->text(), q(*folder / "movie.avi.3h0"));
    QCOMPARE(window->Edit3->text(), q(*folder / "movie.avi"));
}

void MainWindowTest::theWindowProgramEndsCleanlyOnStopSignals() {
    // The real program with a first piece on its command line, as a file manager starts it.
    WriteFile(*folder / "movie.avi.3h0", "x");
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (const int signal : stopSignals) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KERBOLO_GUI), {q(*folder / "movie.avi.3h0")});
        QVERIFY(program.waitForStarted());
        QTest::qWait(1500); // up and in its event loop
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
}

void MainWindowTest::theWindowIsCentredByItsFrame() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window manager tells the frame only once it has taken the window.
    QTRY_VERIFY2(window->frameGeometry().size() != window->size(),
                 "the platform gives the window no frame");
    const auto offCentre = [&] {
        return (window->frameGeometry().center() - screen.center()).manhattanLength();
    };
    QTRY_VERIFY2(offCentre() <= 1, qPrintable(QStringLiteral("frame %1, screen centre %2,%3")
                                                  .arg(QDebug::toString(window->frameGeometry()))
                                                  .arg(screen.center().x())
                                                  .arg(screen.center().y())));
}

void MainWindowTest::folderChooserOpensAtHomeWithNothingChosen_data() {
    QTest::addColumn<QString>("edit3");   // in the test's folder; "" for an empty field
    QTest::addColumn<QString>("opensAt"); // in the test's folder; "~" for home
    QTest::newRow("empty output: home") << ""
                                        << "~";
    QTest::newRow("output in a folder: that folder") << "deep/er/movie.avi"
                                                     << "deep/er";
    QTest::newRow("output in a folder that is gone: home") << "gone/movie.avi"
                                                           << "~";
}

void MainWindowTest::folderChooserOpensAtHomeWithNothingChosen() {
    QFETCH(QString, edit3);
    QFETCH(QString, opensAt);
    std::filesystem::create_directories(*folder / "deep/er");
    const QString expected =
        opensAt == QLatin1String("~") ? QDir::homePath() : q(*folder / opensAt.toStdString());
    const QString output = edit3.isEmpty() ? edit3 : q(*folder / edit3.toStdString());
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(output);
    struct Seen {
        bool seen = false, okEnabled = true, stillOpenAfterEnter = false, expanded = false,
             inView = false, okAfterPick = false;
        QModelIndexList selected;
        QString typedPath;
    };
    auto seen = std::make_shared<Seen>();
    WhenModal<QDialog>([seen, expected](QDialog* dialog) {
        seen->seen = true;
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("FolderTree"));
        auto* model = static_cast<QFileSystemModel*>(tree->model());
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // The tree takes the focus, and Enter is pressed at once.
        tree->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tree, Qt::Key_Return);
        QApplication::processEvents();
        seen->stillOpenAfterEnter = dialog->isVisible();
        seen->okEnabled = ok->isEnabled();
        seen->selected = tree->selectionModel()->selectedRows();
        seen->typedPath = dialog->findChild<QLineEdit*>(QStringLiteral("FolderPath"))->text();
        const QModelIndex at = model->index(expected);
        seen->expanded = true;
        for (QModelIndex index = at; index.isValid(); index = index.parent())
            seen->expanded &= tree->isExpanded(index);
        // The folders above are read in the background: it comes into view as they arrive.
        seen->inView = QTest::qWaitFor(
            [&] { return tree->viewport()->rect().intersects(tree->visualRect(at)); }, 3000);
        tree->setCurrentIndex(at); // the user picks a folder
        seen->okAfterPick = ok->isEnabled();
        dialog->reject();
    });
    click(window->SpeedButton4);
    QVERIFY(seen->seen);
    QVERIFY(seen->stillOpenAfterEnter);
    QVERIFY(!seen->okEnabled);
    QVERIFY(seen->selected.isEmpty());
    QCOMPARE(seen->typedPath, QString());
    QVERIFY(seen->expanded);
    QVERIFY(seen->inView);
    QVERIFY(seen->okAfterPick);
    QCOMPARE(window->Edit3->text(), output);
}

void MainWindowTest::messageBoxesAreWideEnoughForTheirTitle() {
    const QString title = platform::Application::instance()->Title();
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

    window->Edit4->setText(QStringLiteral("x"));
    seen = AcceptNextMessage();
    click(window->SpeedButton2);
    QCOMPARE(seen->objectName, QStringLiteral("ErrorBox"));
    QVERIFY2(seen->width >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(seen->width).arg(needed)));
}

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    platform::SetDecimalSeparator("."); // the size texts below are written with a full stop
    platform::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
