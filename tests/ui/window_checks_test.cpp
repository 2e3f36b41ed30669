// The window asks about replacing any output the join would write, ends with its boxes when a
// stop signal comes, and takes dropped files as a copy.

#include "engine/piece_naming.h"
#include "engine/set_record.h"
#include "engine/split.h"
#include "modal_driver.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "platform/qt/stop_signals.h"
#include "temp_folder.h"
#include "ui/qt/Main.h"
#include "ui/qt/application_title.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;
using ui_test::WhenModal;

namespace {

// Qt's fromStdString reads the bytes as UTF-8, so a path built by TempFolder reaches a field as
// the same text when it is UTF-8.
QString q(const std::string& path) {
    return QString::fromStdString(path);
}

// Every box shown, in order: its object name and text; each is answered with `answer` (a
// question) or OK (a message).
struct SeenBoxes {
    // The two lists run in step: entry i of each belongs to the i-th box answered, so a test can
    // check the names and the texts separately.
    QStringList names, texts;
};

// Arms a handler for the next modal QMessageBox, and after answering each box arms it again until
// `count` boxes are answered. The function held by `next` captures `next` itself, so it keeps
// itself alive between boxes; clearing it after the last box breaks that cycle. At least one box
// is always awaited: with a count of 2, the first box leaves 1 and re-arms, and the second leaves
// 0 and clears. Call it before the click that opens the box, since a modal box blocks that click
// until it is answered.
std::shared_ptr<SeenBoxes> answerBoxes(QMessageBox::StandardButton answer, int count) {
    auto seen = std::make_shared<SeenBoxes>();
    // Shared so that every re-armed copy of the handler counts down the same number.
    auto remaining = std::make_shared<int>(count);
    std::shared_ptr<std::function<void()>> next = std::make_shared<std::function<void()>>();
    *next = [seen, answer, remaining, next] {
        WhenModal<QMessageBox>([seen, answer, remaining, next](QMessageBox* box) {
            seen->names << box->objectName();
            seen->texts << box->text();
            // A message box carries OK and is closed with it; a question has no OK and gets
            // `answer`.
            QAbstractButton* button =
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(answer);
            button->click();
            if (--*remaining > 0)
                (*next)();
            else
                *next = nullptr; // the last: the function no longer keeps itself
        });
    };
    (*next)();
    return seen;
}

} // namespace

// Drives the real main window through its widgets. init gives each test a fresh window and an
// empty temporary folder, and cleanup throws both away, so no file or answer carries over from one
// row to the next.
class WindowChecksTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anExistingOutputThatIsNoRegularFileIsAskedAboutLikeOne_data();
    void anExistingOutputThatIsNoRegularFileIsAskedAboutLikeOne();
    void theQuestionComesOnlyWhereTheJoinWouldWrite_data();
    void theQuestionComesOnlyWhereTheJoinWouldWrite();
    void aStopSignalEndsTheProgramWhateverBoxIsOpen_data();
    void aStopSignalEndsTheProgramWhateverBoxIsOpen();
    void droppedFilesAreTakenAsACopyNeverAMove_data();
    void droppedFilesAreTakenAsACopyNeverAMove();

private:
    // A mouse click, so the button reacts as it does to a press and release, not to a direct call.
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A set of two pieces, with its record, of a `movie.avi` that is gone.
    void makeSet() {
        WriteFile(*folder / "movie.avi", "new mov");
        // The size counts in units of 1,024 bytes: 0.00390625 × 1,024 = 4 bytes. The seven bytes
        // therefore make movie.avi.3h0 holding "new " and movie.avi.3h1 holding "mov", besides the
        // record movie.avi.3h.xxh128.
        QCOMPARE(engine::SplitFile(*folder / "movie.avi", "0.00390625").outcome, // 4 bytes
                 engine::SplitOutcome::SplitDone);
        // The source goes, so a join into movie.avi finds nothing to replace unless a test writes
        // it again.
        std::filesystem::remove(*folder / "movie.avi");
    }

    // Made anew in init for each test function and row; cleanup destroys the window before the
    // folder.
    std::unique_ptr<TMainf> window;
    std::unique_ptr<TempFolder> folder;
};

void WindowChecksTest::init() {
    // The decimal point is fixed before any split reads a size such as makeSet's "0.00390625",
    // whatever the locale would give.
    platform::SetDecimalSeparator(".");
    folder = std::make_unique<TempFolder>();
    window = std::make_unique<TMainf>();
    window->FormCreate();
    window->show();
    // Clicks and drop events are sent only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void WindowChecksTest::cleanup() {
    window.reset();
    folder.reset();
}

// The output column holds either a path used as given or the word "fifo", which is replaced at run
// time by a FIFO made in the test's folder. The question names only the last part of the path, so
// /dev/null is asked about as "null". `messages` are the boxes that follow the question: none
// after No, and "Success!" when Yes lets the join write into the device.
void WindowChecksTest::anExistingOutputThatIsNoRegularFileIsAskedAboutLikeOne_data() {
    QTest::addColumn<QString>("output"); // "fifo": a FIFO in the folder
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("a FIFO, No") << "fifo" << false << false << "fifo already exists. Replace it?"
                                << QStringList{};
    QTest::newRow("a FIFO, Chinese, No")
        << "fifo" << true << false << "fifo 已存在，要替换吗？" << QStringList{};
    QTest::newRow("a device, Yes") << "/dev/null" << false << true
                                   << "null already exists. Replace it?" << QStringList{"Success!"};
}

void WindowChecksTest::anExistingOutputThatIsNoRegularFileIsAskedAboutLikeOne() {
    QFETCH(QString, output);
    QFETCH(bool, chinese);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, messages);
    // The language is switched before any box appears, so the question comes in Chinese.
    if (chinese)
        window->cn();
    makeSet();
    std::string path = output.toStdString();
    if (output == QLatin1String("fifo")) {
        path = *folder / "fifo";
        // mkfifo returns 0 once the FIFO exists, readable and writable by its owner only.
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    }
    // The join's page: Edit2 takes the first piece, Edit3 the output, and SpeedButton5 starts the
    // join.
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(*folder / "movie.avi.3h0"));
    window->Edit3->setText(q(path));
    // One box for the question and one more for each message expected after it. The handler is
    // armed before the click, which would otherwise block in the first modal box.
    const auto seen = answerBoxes(yes ? QMessageBox::Yes : QMessageBox::No, 1 + messages.size());
    click(window->SpeedButton5);
    // QTRY_COMPARE spins the event loop until every expected box has been answered, or it times
    // out.
    QTRY_COMPARE(seen->texts.size(), 1 + messages.size());
    QCOMPARE(seen->names.front(), QStringLiteral("QuestionBox"));
    QCOMPARE(seen->texts.front(), question);
    QCOMPARE(seen->texts.mid(1), messages);
    // Answered No, nothing happens: the fields stay for another try.
    QCOMPARE(window->Edit3->text().isEmpty(), yes);
}

// Rows where the join refuses before it would write: the output is a piece or the set's record, or
// the first piece is missing while the output is something that would otherwise be asked about.
void WindowChecksTest::theQuestionComesOnlyWhereTheJoinWouldWrite_data() {
    QTest::addColumn<QString>("firstPiece");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    QTest::newRow("the output is a piece") << "movie.avi.3h0"
                                           << "movie.avi.3h1"
                                           << "The output file cannot be one of the pieces!";
    QTest::newRow("the output is the set's record")
        << "movie.avi.3h0"
        << "movie.avi.3h.xxh128"
        << "The output file cannot be one of the pieces!";
    QTest::newRow("no first piece, a FIFO as the output") << "other.3h0"
                                                          << "fifo"
                                                          << "File not exist!";
    QTest::newRow("no first piece, a device as the output") << "other.3h0"
                                                            << "/dev/null"
                                                            << "File not exist!";
}

void WindowChecksTest::theQuestionComesOnlyWhereTheJoinWouldWrite() {
    QFETCH(QString, firstPiece);
    QFETCH(QString, output);
    QFETCH(QString, message);
    makeSet();
    ::mkfifo((*folder / "fifo").c_str(), 0600);
    // Names that start with a slash, such as /dev/null, are used as given; any other name lies in
    // the test's folder.
    const auto inFolder = [this](const QString& name) {
        return name.startsWith(QLatin1Char('/')) ? name : q(*folder / name.toStdString());
    };
    // Read before the click, so an unchanged record afterwards shows that the join wrote nothing.
    const std::string record = ReadFile(*folder / "movie.avi.3h.xxh128");
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(inFolder(firstPiece));
    window->Edit3->setText(inFolder(output));
    // Yes is the answer that would let a question through to writing, so a question shown here
    // would also change the record or the piece and fail the checks below.
    const auto seen = answerBoxes(QMessageBox::Yes, 1);
    click(window->SpeedButton5);
    QTRY_COMPARE(seen->texts.size(), 1);
    QCOMPARE(seen->names, QStringList{"MessageBox"}); // no question first
    QCOMPARE(seen->texts, QStringList{message});
    QCOMPARE(ReadFile(*folder / "movie.avi.3h.xxh128"), record);
    // The second piece keeps the "mov" that makeSet's split gave it.
    QCOMPARE(ReadFile(*folder / "movie.avi.3h1"), std::string("mov"));
}

// Each row reaches a different box: a finished split's message, the join page's error with empty
// fields, or the replace question.
void WindowChecksTest::aStopSignalEndsTheProgramWhateverBoxIsOpen_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("text");
    QTest::newRow("Success!, SIGTERM") << "split" << SIGTERM << "Success!";
    QTest::newRow("Success!, SIGHUP") << "split" << SIGHUP << "Success!";
    QTest::newRow("the error box, SIGTERM") << "no file" << SIGTERM << "Please Select the file!";
    QTest::newRow("the question, SIGHUP")
        << "question" << SIGHUP << "movie.avi already exists. Replace it?";
}

void WindowChecksTest::aStopSignalEndsTheProgramWhateverBoxIsOpen() {
    QFETCH(QString, box);
    QFETCH(int, signal);
    QFETCH(QString, text);
    QToolButton* button = window->SpeedButton5;
    if (box == QLatin1String("split")) {
        WriteFile(*folder / "movie.avi", "a movie");
        window->Edit1->setText(q(*folder / "movie.avi"));
        // With a size of 1 (1,024 bytes), the seven-byte file is split into a single piece and
        // "Success!" follows.
        window->Edit4->setText(QStringLiteral("1"));
        button = window->SpeedButton2;
    } else {
        window->PageControl1->setCurrentWidget(window->TabSheet2);
        if (box == QLatin1String("question")) {
            makeSet();
            // An existing output makes the join ask before replacing; the signal must leave that
            // question unanswered and the file as it was.
            WriteFile(*folder / "movie.avi", "an older movie");
            window->Edit2->setText(q(*folder / "movie.avi.3h0"));
            window->Edit3->setText(q(*folder / "movie.avi"));
        }
    }
    // While it lives, a stop signal closes the window and passes 128 plus the signal's number to
    // the callback, which ends the application's loop with that status.
    const platform::StopSignalsClose stopSignals(
        window.get(), [](int status) { QCoreApplication::exit(status); });
    auto seen = std::make_shared<QString>();
    // Runs inside the box's own modal loop. The box is still open when the signal comes, so the
    // close must reach it and every loop above it.
    WhenModal<QMessageBox>([seen, signal](QMessageBox* shown) {
        *seen = shown->text();
        std::raise(signal); // and the box is left open
    });
    // Deferred so that the click, and the modal box it opens, run inside the exec() below, which
    // then receives the exit status.
    QTimer::singleShot(0, window.get(), [this, button] { click(button); });
    QElapsedTimer clock;
    clock.start();
    // Returns once every event loop has ended: the box's own and the application's.
    const int status = QCoreApplication::exec();
    // The program must end at once rather than wait for the open box to be answered; five seconds
    // is far beyond that.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(*seen, text);
    // For SIGTERM, signal 15 on Linux, this is 143; for SIGHUP, signal 1, it is 129.
    QCOMPARE(stopSignals.exitStatus(), 128 + signal);
    QCOMPARE(status, 128 + signal);
    QVERIFY(!window->isVisible());
    // No message box may stay visible among the top-level widgets after the close.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!(qobject_cast<QMessageBox*>(widget) && widget->isVisible()), "a box stayed");
    if (box == QLatin1String("question")) // not answered Yes: the old output stays
        QCOMPARE(ReadFile(*folder / "movie.avi"), std::string("an older movie"));
    // Nothing of this program's end is left for the next test.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

// A drop is taken only when the source allows a copy; a source that offers only a move is refused.
void WindowChecksTest::droppedFilesAreTakenAsACopyNeverAMove_data() {
    QTest::addColumn<QString>("target"); // the window itself, or a field
    QTest::addColumn<int>("offered");    // what the drag source allows
    QTest::addColumn<bool>("taken");
    QTest::newRow("copy or move offered, on the window")
        << "window" << int(Qt::CopyAction | Qt::MoveAction) << true;
    QTest::newRow("copy or move offered, on a field")
        << "Edit1" << int(Qt::CopyAction | Qt::MoveAction) << true;
    QTest::newRow("link or copy offered")
        << "window" << int(Qt::LinkAction | Qt::CopyAction) << true;
    QTest::newRow("move only, on the window") << "window" << int(Qt::MoveAction) << false;
    QTest::newRow("move only, on a field") << "Edit1" << int(Qt::MoveAction) << false;
}

void WindowChecksTest::droppedFilesAreTakenAsACopyNeverAMove() {
    QFETCH(QString, target);
    QFETCH(int, offered);
    QFETCH(bool, taken);
    WriteFile(*folder / "movie.avi", "x");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(*folder / "movie.avi"))});
    // Edit1 is found by its object name; the window itself stands for drops anywhere else on it.
    QWidget* receiver = target == QLatin1String("window") ? static_cast<QWidget*>(window.get())
                                                          : window->findChild<QLineEdit*>(target);
    QVERIFY(receiver);
    const auto actions = Qt::DropActions(offered);
    const QPoint at = receiver->rect().center();
    // Enter and drop are sent straight to the widget with sendEvent, with no real drag. Each
    // proposes a move where one is offered, and a link otherwise.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(actions & Qt::MoveAction ? Qt::MoveAction : Qt::LinkAction);
    QApplication::sendEvent(receiver, &enter);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    // The source proposes a move where it may, as one that deletes what it gave would.
    drop.setDropAction(actions & Qt::MoveAction ? Qt::MoveAction : Qt::LinkAction);
    QApplication::sendEvent(receiver, &drop);
    // Enter and drop must agree: a widget that took the enter but refused the drop, or the
    // reverse, fails here.
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(drop.isAccepted(), taken);
    if (taken) {
        // Whatever the source proposed, the window turns it into a copy, so the source never
        // removes the file.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }
    // Whether dropped on the window or on the field, the path lands in Edit1, the split's source;
    // a refused drop leaves the field empty, as init made it.
    QCOMPARE(window->Edit1->text(), taken ? q(*folder / "movie.avi") : QString());
}

int main(int argc, char** argv) {
    // The locale's facts are read before the application object is made.
    platform::ReadLocaleFacts();
    platform::Application app(argc, argv);
    TakeTitleFromExecutable(app);
    WindowChecksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_checks_test.moc"
