// Splits and joins long enough to show the progress window: the window keeps running, Cancel
// and closing clean up. The actions are made slow by a pause after each progress report.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "modal_driver.h"
#include "platform/locale_facts.h"
#include "platform/qt/application.h"
#include "platform/qt/close_requests.h"
#include "platform/qt/shell.h"
#include "platform/qt/stop_signals.h"
#include "temp_folder.h"
#include "ui/qt/Main.h"
#include "ui/qt/application_title.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <xcb/xcb.h>

using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// Turns std::string paths into QString for the edit fields and for comparisons.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// With the piece size field set to "1", each piece holds this many bytes; the split test checks
// window->PieceSize against it.
constexpr int PieceBytes = 1024;

// What a test saw of the progress window and the message boxes while an action ran.
struct Watch {
    bool progressSeen = false;
    // Milliseconds from the Watcher's construction to the first poll that found the progress
    // window visible; -1 while it has not been seen.
    qint64 progressOpenedAfterMs = -1;
    QString title;
    QString label;
    QString cancelText;
    // Recorded once, at the first sighting, together with the title, parent and Cancel text.
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    // The tick timer stops at the first message box, so the count covers the action up to its
    // result.
    int ticks = 0;         // of a 20 ms timer while the action ran
    QStringList messages;  // every message box, accepted as it appeared
    QStringList questions; // every question, answered Yes
    QStringList labels;    // every label the progress window showed, in order, once each
    bool closedWhileCleaningUp = false; // the window went while it said it was removing pieces
    // Set when a result message appears while a progress window is still visible. The tests expect
    // the progress window to be gone first.
    bool progressShownWithMessage = false;
};

// Polls every 10 ms while the code under test waits: reads the progress window once it shows
// and calls `onProgress` with it (once, after `afterMs` of it being up), and accepts every
// message box.
class Watcher {
    // Matches the English and Chinese wording, so the hooks also work after window->cn().
    static bool saysRemoving(const QString& label) {
        return label.contains(QStringLiteral("Removing")) ||
               label.contains(QStringLiteral("正在删除"));
    }
    static bool saysPlacing(const QString& label) {
        return label.contains(QStringLiteral("Putting the pieces in place")) ||
               label.contains(QStringLiteral("正在放置分块"));
    }

public:
    // Both timers fire only while an event loop runs. Because start() returns only after the
    // action has ended, the Watcher's work during the action happens inside the loop that the
    // action keeps running.
    Watcher(TMainf* window, std::function<void(QProgressDialog*)> onProgress = {}, int afterMs = 0)
        : window_(window), onProgress_(std::move(onProgress)), afterMs_(afterMs) {
        clock_.start();
        // The timer lambdas capture this, so a Watcher must outlive every loop in which they can
        // fire; each test keeps it as a local around start().
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        QObject::connect(&tick_, &QTimer::timeout, [this] { ++seen.ticks; });
        poll_.start(10);
        tick_.start(20);
    }
    // Public so that tests read it after start() has returned.
    Watch seen;
    // Called once with the progress window when it first says it is removing pieces.
    std::function<void(QProgressDialog*)> onRemoving;
    // The same, when it first says it is putting the pieces in place.
    std::function<void(QProgressDialog*)> onPlacing;

private:
    // Modal message boxes come first: a box with a Yes button is counted as a question and
    // answered Yes, and any other box is recorded and dismissed with OK. Only when no box is up is
    // the progress window read.
    void look() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                seen.questions << box->text(); // replacing the older output: yes
                yes->click();
                return;
            }
            const auto* progress = window_->findChild<QProgressDialog*>();
            seen.progressShownWithMessage |= progress && progress->isVisible();
            seen.messages << box->text();
            // Stops the tick count at the result, so waiting at the message does not count as
            // event-loop time during the action.
            tick_.stop();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        // The progress window is found by its object name.
        auto* progress = window_->findChild<QProgressDialog*>(QStringLiteral("ProgressDialog"));
        if (!progress || !progress->isVisible())
            return;
        // upSince_ starts at the first sighting, and afterMs_ is measured from it.
        if (!seen.progressSeen) {
            seen.progressSeen = true;
            seen.progressOpenedAfterMs = clock_.elapsed();
            seen.title = progress->windowTitle();
            seen.modality = progress->windowModality();
            seen.parent = progress->parentWidget();
            const auto* cancel = progress->findChild<QPushButton*>();
            seen.cancelText = cancel ? cancel->text() : QString();
            upSince_.start();
        }
        if (saysRemoving(seen.label) && !progress->isVisible())
            seen.closedWhileCleaningUp = true;
        // A label is recorded only when it differs from the one just before, so a label that comes
        // back after another is recorded again.
        seen.label = progress->labelText();
        if (seen.labels.isEmpty() || seen.labels.constLast() != seen.label)
            seen.labels << seen.label;
        // std::exchange empties each hook before calling it. A hook that waits, such as onRemoving
        // with qWait, lets further polls reach this point, and the emptied hook keeps it from
        // running twice.
        if (onRemoving && saysRemoving(seen.label))
            std::exchange(onRemoving, {})(progress);
        if (onPlacing && saysPlacing(seen.label))
            std::exchange(onPlacing, {})(progress);
        // With afterMs 0, onProgress runs at the first sighting; otherwise it runs at the first
        // poll afterMs milliseconds after that.
        if (onProgress_ && upSince_.elapsed() >= afterMs_) {
            auto act = std::exchange(onProgress_, {});
            act(progress);
        }
    }

    // The window is not owned; it is used only to find its dialogs.
    TMainf* window_;
    std::function<void(QProgressDialog*)> onProgress_;
    int afterMs_;
    QElapsedTimer clock_;
    QElapsedTimer upSince_;
    // Members, so that both timers stop when the Watcher is destroyed.
    QTimer poll_;
    QTimer tick_;
};

// What a window manager sends when the user presses a window's close box. False when there is
// no X display to send it on.
bool SendCloseRequest(QWidget* window) {
    // Only under the xcb platform with an X11 connection; elsewhere the caller is told that
    // nothing was sent.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    xcb_connection_t* connection = x11->connection();
    // Interns the atom by name, with only_if_exists 0 so that it is created when missing, and
    // frees the reply xcb allocated.
    auto atom = [connection](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    };
    // An ICCCM WM_DELETE_WINDOW client message in 32-bit format. With no event mask, X delivers it
    // to the client that created the window, the way a window manager's close request arrives.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window->winId());
    request.type = atom("WM_PROTOCOLS");
    request.data.data32[0] = atom("WM_DELETE_WINDOW");
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, request.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    // Flushes so that the request leaves now and does not wait in xcb's buffer.
    xcb_flush(connection);
    return true;
}

// Clicks the first push button the dialog holds, its Cancel button.
void pressCancel(QProgressDialog* progress) {
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
}
// Cancels by the keyboard path instead of the button.
void pressEscape(QProgressDialog* progress) {
    QTest::keyClick(progress, Qt::Key_Escape);
}

} // namespace

// The _data slots supply rows to the slot of the same name, which runs once per row with init and
// cleanup around it.
class LongActionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progressWindowShowsWhatIsDoneWhileTheWindowKeepsRunning_data();
    void progressWindowShowsWhatIsDoneWhileTheWindowKeepsRunning();
    void cancelLeavesNothingBehind_data();
    void cancelLeavesNothingBehind();
    void closingMidActionCleansUpThenCloses_data();
    void closingMidActionCleansUpThenCloses();
    void theCloseBoxWorksWhileTheProgressWindowIsUp();
    void exitingMidActionCleansUp();
    void exitMidAction(); // run by the one above, in a program of its own
    void aShortActionShowsNoProgressWindow();
    void theWindowTakesNoInputWhileAnActionRuns();
    void theJoinsWalkOfTheChainIsShown_data();
    void theJoinsWalkOfTheChainIsShown();
    void theCleanUpIsShownAndCannotBeClosed_data();
    void theCleanUpIsShownAndCannotBeClosed();
    void thePlacementIsShownAndCannotBeCancelled_data();
    void thePlacementIsShownAndCannotBeCancelled();
    void aJoinStuckInAPipeEnds_data();
    void aJoinStuckInAPipeEnds();
    void aPipeWhoseReaderLeftIsAWriteError();

private:
    // A source of `pieces` pieces of 1 KiB for the split page.
    std::string prepareSplit(int pieces);
    // A set of `pieces` pieces of 1 KiB for the join page, and an older file at the output.
    std::string prepareJoin(int pieces);
    // SpeedButton5 starts a join and SpeedButton2 a split. The click returns only after the action
    // has ended, including its result message.
    void start(bool join);
    // Sleeps 20 ms after every progress report, so each piece costs at least that: 500 pieces take
    // some ten seconds.
    void slowDown() {
        window->AfterProgressForTests = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
    }

    std::unique_ptr<TMainf> window;
    // A new temporary folder per test, owned so that cleanup removes it.
    std::unique_ptr<TempFolder> folder;
    std::vector<QString> shellCalls;
};

void LongActionTest::init() {
    folder = std::make_unique<TempFolder>();
    shellCalls.clear();
    platform::SetShellHandlerForTests(
        [this](const QString& target) { shellCalls.push_back(target); });
    window = std::make_unique<TMainf>();
    window->FormCreate();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// The window goes first, then the shell handler, then the temporary folder with everything the
// test wrote.
void LongActionTest::cleanup() {
    window.reset();
    platform::SetShellHandlerForTests({});
    folder.reset();
}

// Writes pieces × 1024 bytes, for example 60 × 1024 = 61,440 bytes, which a piece size of 1 gives
// back as 60 pieces.
std::string LongActionTest::prepareSplit(int pieces) {
    const std::string source = *folder / "movie.avi";
    WriteFile(source, PatternBytes(std::size_t(pieces) * PieceBytes));
    window->Edit1->setText(q(source));
    window->Edit4->setText(QStringLiteral("1"));
    return source;
}

// Each 1024-byte slice of the pattern becomes one piece under the name PiecePath gives for its
// index. The older file at the source path makes the join ask about replacing it. The returned
// bytes are what the joined output must equal.
std::string LongActionTest::prepareJoin(int pieces) {
    const std::string source = *folder / "movie.avi";
    const std::string bytes = PatternBytes(std::size_t(pieces) * PieceBytes, 7);
    for (int i = 0; i < pieces; ++i)
        WriteFile(engine::PiecePath(source, i),
                  bytes.substr(std::size_t(i) * PieceBytes, PieceBytes));
    WriteFile(source, "an older movie");
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(engine::PiecePath(source, 0)));
    window->Edit3->setText(q(source));
    return bytes;
}

void LongActionTest::start(bool join) {
    QTest::mouseClick(join ? window->SpeedButton5 : window->SpeedButton2, Qt::LeftButton);
}

void LongActionTest::progressWindowShowsWhatIsDoneWhileTheWindowKeepsRunning_data() {
    QTest::addColumn<bool>("join");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("doing");
    QTest::addColumn<QString>("bytesLine"); // patterns of the label's second and third lines
    QTest::addColumn<QString>("speedLine");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("done");
    // A size is a number with '.' as the decimal point followed by a unit; main fixes the decimal
    // separator to match.
    const QString size = QStringLiteral("[0-9.]+ \\S+");
    const QString enBytes = QStringLiteral("^%1 of %1$").arg(size);
    const QString enSpeed = QStringLiteral("^%1/s +[0-9]+:[0-9]{2} left$").arg(size);
    const QString cnBytes = QStringLiteral("^已完成 %1，共 %1$").arg(size);
    const QString cnSpeed = QStringLiteral("^速度 %1/秒 +剩余时间 [0-9]+:[0-9]{2}$").arg(size);
    QTest::newRow("split, English")
        << false << false << "Splitting movie.avi" << enBytes << enSpeed << "Cancel"
        << "Success!";
    QTest::newRow("split, Chinese")
        << false << true << "正在分割 movie.avi" << cnBytes << cnSpeed << "取消"
        << "分割成功!";
    QTest::newRow("join, English")
        << true << false << "Joining movie.avi" << enBytes << enSpeed << "Cancel"
        << "Success!";
    QTest::newRow("join, Chinese")
        << true << true << "正在合并 movie.avi" << cnBytes << cnSpeed << "取消"
        << "合并成功!";
}

void LongActionTest::progressWindowShowsWhatIsDoneWhileTheWindowKeepsRunning() {
    QFETCH(bool, join);
    QFETCH(bool, chinese);
    QFETCH(QString, doing);
    QFETCH(QString, bytesLine);
    QFETCH(QString, speedLine);
    QFETCH(QString, cancel);
    QFETCH(QString, done);
    constexpr int Pieces = 60; // 60 pauses of 20 ms: over a second
    if (chinese)
        window->cn();
    const std::string source = *folder / "movie.avi";
    std::string joined;
    if (join)
        joined = prepareJoin(Pieces);
    else
        prepareSplit(Pieces);
    slowDown();

    QElapsedTimer clock;
    clock.start();
    Watcher watcher(window.get());
    start(join);
    const qint64 tookMs = clock.elapsed();
    const Watch& seen = watcher.seen;

    QVERIFY(seen.progressSeen);
    // The progress window appears only after a delay: not before 450 ms, and before a second has
    // passed.
    QVERIFY2(seen.progressOpenedAfterMs >= 450 && seen.progressOpenedAfterMs < 1000,
             qPrintable(QString::number(seen.progressOpenedAfterMs)));
    QCOMPARE(seen.title, platform::Application::instance()->Title());
    QCOMPARE(seen.modality, Qt::WindowModal);
    QCOMPARE(seen.parent, window.get());
    QCOMPARE(seen.cancelText, cancel);
    const QStringList lines = seen.label.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), doing);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(QRegularExpression(bytesLine).match(lines[1]).hasMatch(), qPrintable(lines[1]));
    QVERIFY2(QRegularExpression(speedLine).match(lines[2]).hasMatch(), qPrintable(lines[2]));
    // The event loop ran all along: the 20 ms timer fired for most of the action.
    QVERIFY2(seen.ticks > tookMs / 20 / 2,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(seen.ticks).arg(tookMs)));
    QCOMPARE(seen.messages, QStringList{done});
    // The progress window must be gone before the result message appears.
    QVERIFY(!seen.progressShownWithMessage);
    QVERIFY(!window->findChild<QProgressDialog*>());
    if (join) {
        QVERIFY(ReadFile(source) == joined);
        QCOMPARE(window->Edit2->text(), QString());
        QCOMPARE(window->Edit3->text(), QString());
    } else {
        // 62 names: the source, its 60 pieces and one more file.
        QCOMPARE(folder->names().size(), std::size_t(Pieces + 2)); // and the record
        QCOMPARE(ReadFile(engine::PiecePath(source, Pieces - 1)).size(), std::size_t(PieceBytes));
        QCOMPARE(window->PieceSize, PieceBytes);
    }
}

void LongActionTest::cancelLeavesNothingBehind_data() {
    QTest::addColumn<bool>("join");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("message");
    QTest::newRow("split, Cancel") << false << false << false << "Cancelled.";
    QTest::newRow("split, Escape, Chinese") << false << true << true << "已取消。";
    QTest::newRow("join, Cancel, Chinese") << true << true << false << "已取消。";
    QTest::newRow("join, Escape") << true << false << true << "Cancelled.";
}

void LongActionTest::cancelLeavesNothingBehind() {
    QFETCH(bool, join);
    QFETCH(bool, chinese);
    QFETCH(bool, escape);
    QFETCH(QString, message);
    // Cancelled 300 ms after the progress window shows, so under five seconds proves it stopped
    // early.
    constexpr int Pieces = 500; // ten seconds if nothing stopped it
    if (chinese)
        window->cn();
    const std::string source = *folder / "movie.avi";
    if (join)
        prepareJoin(Pieces);
    else
        prepareSplit(Pieces);
    const auto namesBefore = folder->names();
    const QString edit1 = window->Edit1->text(), edit2 = window->Edit2->text(),
                  edit3 = window->Edit3->text();
    slowDown();

    QElapsedTimer clock;
    clock.start();
    Watcher watcher(window.get(), escape ? pressEscape : pressCancel, 300);
    start(join);

    QVERIFY(watcher.seen.progressSeen);
    QVERIFY2(clock.elapsed() < 5000, "the action was not stopped");
    QCOMPARE(watcher.seen.messages, QStringList{message});
    // Every piece written before the cancel has been removed, and a join leaves the older output
    // untouched.
    QCOMPARE(folder->names(), namesBefore);
    if (join)
        QCOMPARE(ReadFile(source), std::string("an older movie"));
    QCOMPARE(window->Edit1->text(), edit1);
    QCOMPARE(window->Edit2->text(), edit2);
    QCOMPARE(window->Edit3->text(), edit3);
    QVERIFY(window->isVisible());
}

void LongActionTest::closingMidActionCleansUpThenCloses_data() {
    QTest::addColumn<bool>("join");
    QTest::addColumn<int>("afterMs");
    // 0: the window's close, as the close box and Exit do; -1: the application is asked to quit,
    // as when the session ends.
    QTest::addColumn<int>("signal");
    // 200 ms comes before the progress window, which needs at least 450 ms to appear; 900 ms comes
    // after it.
    QTest::newRow("split, closed before the progress window") << false << 200 << 0;
    QTest::newRow("split, closed with the progress window up") << false << 900 << 0;
    QTest::newRow("join, closed with the progress window up") << true << 900 << 0;
    QTest::newRow("split, SIGTERM") << false << 900 << SIGTERM;
    QTest::newRow("join, SIGINT") << true << 300 << SIGINT;
    QTest::newRow("split, SIGHUP") << false << 900 << SIGHUP;
    QTest::newRow("join, the session ends") << true << 900 << -1;
}

void LongActionTest::closingMidActionCleansUpThenCloses() {
    QFETCH(bool, join);
    QFETCH(int, afterMs);
    QFETCH(int, signal);
    constexpr int Pieces = 500;
    const std::string source = *folder / "movie.avi";
    if (join)
        prepareJoin(Pieces);
    else
        prepareSplit(Pieces);
    const auto namesBefore = folder->names();
    slowDown();
    // Held for the test's length. With it in place, the signals raised below are expected to close
    // the window as the close box does.
    const platform::StopSignalsClose stopSignals(window.get());

    bool closedWhileRunning = false;
    QTimer::singleShot(afterMs, window.get(), [this, signal, &closedWhileRunning] {
        // Records that the action was running when the close came, which the test requires.
        closedWhileRunning = window->ActionRunning();
        if (signal > 0)
            std::raise(signal);
        else if (signal < 0)
            QCoreApplication::quit();
        else
            window->close();
    });
    QElapsedTimer clock;
    clock.start();
    Watcher watcher(window.get());
    // quit() only ends a loop that exec() runs, so the action is started from a zero timer inside
    // that loop.
    if (signal < 0) {
        // Quitting asks the windows to close, from the application's own event loop.
        QTimer::singleShot(0, window.get(), [this, join] { start(join); });
        QCoreApplication::exec();
    } else {
        start(join);
    }

    QVERIFY(closedWhileRunning);
    QVERIFY2(clock.elapsed() < 5000, "the action was not stopped");
    QVERIFY(!window->isVisible());
    QVERIFY(!window->ActionRunning());
    // A close in the middle of an action removes what it wrote and shows no message.
    QCOMPARE(watcher.seen.messages, QStringList{}); // closing says nothing
    QCOMPARE(folder->names(), namesBefore);
    if (join)
        QCOMPARE(ReadFile(source), std::string("an older movie"));
}

// Needs a real X connection to send the close request. Elsewhere the test is skipped.
void LongActionTest::theCloseBoxWorksWhileTheProgressWindowIsUp() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (the test named long_action_test_x11 runs it under Xvfb)");
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    };
    prepareSplit(500);
    const auto namesBefore = folder->names();
    slowDown();
    // Held for this test's length, around the close request below.
    const platform::BlockedCloseRequests closeBox(window.get());

    bool blocked = false;
    // What a window manager sends when the user presses the window's close box.
    Watcher watcher(
        window.get(),
        [&](QProgressDialog*) {
            // Records that a modal window was up when the request was sent.
            blocked = QGuiApplication::modalWindow() != nullptr;
            xcb_client_message_event_t request{};
            request.response_type = XCB_CLIENT_MESSAGE;
            request.format = 32;
            request.window = static_cast<xcb_window_t>(window->winId());
            request.type = atom("WM_PROTOCOLS");
            request.data.data32[0] = atom("WM_DELETE_WINDOW");
            request.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, request.window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&request));
            xcb_flush(connection);
        },
        300);
    QElapsedTimer clock;
    clock.start();
    start(false);

    QVERIFY(watcher.seen.progressSeen);
    QVERIFY(blocked);
    QVERIFY2(clock.elapsed() < 5000, "the action was not stopped");
    // The close request ends the action, cleans up and hides the window, with no message.
    QVERIFY(!window->isVisible());
    QCOMPARE(watcher.seen.messages, QStringList{});
    QCOMPARE(folder->names(), namesBefore);
}

void LongActionTest::exitingMidActionCleansUp() {
    // A program ended through exit() mid-action, as Qt ends it when the display goes away at
    // the end of a session.
    const std::string source = *folder / "movie.avi";
    WriteFile(source, PatternBytes(500 * PieceBytes));
    QProcess program;
    // The child's output goes into this run's log.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KERBOLO_EXIT_SOURCE"), q(source));
    program.setProcessEnvironment(environment);
    // Runs this same program with only exitMidAction selected; the environment variable tells it
    // which source to split.
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitMidAction")});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // 3 is the code exitMidAction's timer passes to exit(), so any other code means the action was
    // not running at 800 ms.
    QCOMPARE(program.exitCode(), 3); // exit() was called, mid-action
    // Only the source is left: the pieces written before exit() were removed.
    QCOMPARE(folder->names(), std::vector<std::string>{"movie.avi"});
}

void LongActionTest::exitMidAction() {
    const QString source = qEnvironmentVariable("KERBOLO_EXIT_SOURCE");
    // Without the variable, an ordinary run of every slot passes over this one.
    if (source.isEmpty())
        QSKIP("run by exitingMidActionCleansUp");
    window->Edit1->setText(source);
    window->Edit4->setText(QStringLiteral("1"));
    slowDown();
    QTimer::singleShot(800, window.get(), [this] {
        if (window->ActionRunning())
            std::exit(3);
    });
    start(false);
    // Reached only when start() returns before the timer has called exit().
    QFAIL("the action ended before exit() was called");
}

void LongActionTest::aShortActionShowsNoProgressWindow() {
    // Five pieces with no slowdown finish well before the progress window's delay.
    const std::string source = prepareSplit(5);
    {
        // Scoped, so the split's timers stop before the join's Watcher starts.
        Watcher split(window.get());
        start(false);
        QCOMPARE(split.seen.messages, QStringList{QStringLiteral("Success!")});
        QVERIFY(!split.seen.progressSeen);
    }
    // Removing the source lets the join run without asking about replacing it; 5 × 1024 = 5,120
    // bytes must come back.
    std::filesystem::remove(source);
    window->PageControl1->setCurrentWidget(window->TabSheet2);
    window->Edit2->setText(q(engine::PiecePath(source, 0)));
    window->Edit3->setText(q(source));
    Watcher join(window.get());
    start(true);
    QCOMPARE(join.seen.messages, QStringList{QStringLiteral("Success!")});
    QVERIFY(!join.seen.progressSeen);
    QCOMPARE(ReadFile(source).size(), std::size_t(5 * PieceBytes));
    QVERIFY(!window->findChild<QProgressDialog*>());
}

void LongActionTest::theWindowTakesNoInputWhileAnActionRuns() {
    // 30 pieces at 20 ms each keep the action running for about 0.6 s, past all three timers
    // below. The timers capture locals by reference and must fire within start().
    prepareSplit(30);
    const QString typed = window->Edit1->text();
    slowDown();
    window->Edit1->setFocus();
    bool tried = false;
    QString hintWhileRunning;
    // Before the progress window is up, when only the window itself can refuse the input.
    QTimer::singleShot(150, window.get(), [this, &tried, &hintWhileRunning] {
        tried = window->ActionRunning();
        QTabBar* tabs = window->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTest::keyClicks(window->Edit1, "xyz");
        QTest::keyClick(window->Edit1, Qt::Key_F1);
        // The tab click, the typing, F1 and a second action are all expected to have no effect
        // while the action runs.
        QTest::mouseClick(window->SpeedButton2, Qt::LeftButton); // a second action
    });
    QTimer::singleShot(250, window.get(), [this] {
        // The hint panel keeps following the pointer (into the window, then onto a button).
        ui_test::PointAt(window->Edit4);
        ui_test::PointAt(window->SpeedButton1);
    });
    QTimer::singleShot(400, window.get(), [this, &hintWhileRunning] {
        // Read only while the action still runs, so the hint shown is the one that followed the
        // pointer during it.
        if (window->ActionRunning())
            hintWhileRunning = window->StatusPanel0->text();
    });
    Watcher watcher(window.get());
    start(false);

    QVERIFY(tried);
    QCOMPARE(hintWhileRunning, QStringLiteral("Browse..."));
    QCOMPARE(watcher.seen.messages, QStringList{QStringLiteral("Success!")});
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);
    QCOMPARE(window->Edit1->text(), typed);
    // Nothing the input tried reached the shell.
    QVERIFY(shellCalls.empty());

    // And takes it again afterwards.
    QTabBar* tabs = window->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet2);
}

void LongActionTest::theJoinsWalkOfTheChainIsShown_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("checking"); // the line while the chain is walked
    QTest::newRow("English") << false << "^Checking pieces: [0-9]+$";
    QTest::newRow("Chinese") << true << "^正在检查分块：[0-9]+$";
}

void LongActionTest::theJoinsWalkOfTheChainIsShown() {
    QFETCH(bool, chinese);
    QFETCH(QString, checking);
    if (chinese)
        window->cn();
    // The progress window's second label line is matched against the checking pattern.
    const std::string joined = prepareJoin(60);
    // With the output gone, the join asks no question before it starts.
    std::filesystem::remove(*folder / "movie.avi"); // no question
    slowDown(); // each piece looked at, and each chunk copied, takes 20 ms
    Watcher watcher(window.get());
    start(true);
    const QRegularExpression walk(checking);
    QStringList walking;
    for (const QString& label : watcher.seen.labels)
        if (walk.match(label.section(QLatin1Char('\n'), 1, 1)).hasMatch())
            walking << label;
    QVERIFY2(!walking.isEmpty(), qPrintable(watcher.seen.labels.join(QStringLiteral(" | "))));
    // Never "0 bytes of 0 bytes" while there are no bytes to tell.
    for (const QString& label : watcher.seen.labels)
        QVERIFY2(
            !label.contains(QRegularExpression(QStringLiteral("^0 bytes of 0 bytes$|共 0 字节"),
                                               QRegularExpression::MultilineOption)),
            qPrintable(label));
    QVERIFY(ReadFile(*folder / "movie.avi") == joined);
}

void LongActionTest::theCleanUpIsShownAndCannotBeClosed_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("removing");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << false << "^Removing the pieces written: [0-9,]+ of [0-9,]+$"
                             << "Cancelled.";
    QTest::newRow("Chinese") << true << "^正在删除已写入的分块：[0-9,]+ / [0-9,]+$"
                             << "已取消。";
}

void LongActionTest::theCleanUpIsShownAndCannotBeClosed() {
    QFETCH(bool, chinese);
    QFETCH(QString, removing);
    QFETCH(QString, message);
    if (chinese)
        window->cn();
    prepareSplit(500);
    const auto namesBefore = folder->names();
    slowDown(); // each piece removed takes 20 ms too
    // Cancelled after 1.5 s: some 50 pieces to remove, a second or so.
    Watcher watcher(window.get(), pressCancel, 1000);
    bool stayedUp = false;
    bool closeRequested = false;
    watcher.onRemoving = [&stayedUp, &closeRequested](QProgressDialog* progress) {
        // Escape, the Cancel button and a close request as the close box sends it.
        QTest::keyClick(progress, Qt::Key_Escape);
        if (auto* cancel = progress->findChild<QPushButton*>())
            QTest::mouseClick(cancel, Qt::LeftButton);
        // The close box, where a window manager has one to press.
        closeRequested = SendCloseRequest(progress);
        QTest::qWait(200);
        QApplication::processEvents();
        stayedUp = progress->isVisible();
    };
    start(false);
    QVERIFY(watcher.seen.progressSeen);
    const QRegularExpression line(removing);
    QStringList shown;
    for (const QString& label : watcher.seen.labels)
        if (line.match(label.section(QLatin1Char('\n'), 1, 1)).hasMatch())
            shown << label;
    QVERIFY2(!shown.isEmpty(), qPrintable(watcher.seen.labels.join(QStringLiteral(" | "))));
    QVERIFY(stayedUp);
    QVERIFY(!watcher.seen.closedWhileCleaningUp);
    if (!closeRequested)
        qInfo("no window manager: the close box was not tried (long_action_test_x11 does)");
    QCOMPARE(watcher.seen.messages, QStringList{message});
    // Despite the attempts to close the window, the clean-up finished: the folder is as it was.
    QCOMPARE(folder->names(), namesBefore);
}

void LongActionTest::thePlacementIsShownAndCannotBeCancelled_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("placing");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << false << "^Putting the pieces in place: [0-9,]+ of [0-9,]+$"
                             << "Success!";
    QTest::newRow("Chinese") << true << "^正在放置分块：[0-9,]+ / [0-9,]+$"
                             << "分割成功!";
}

void LongActionTest::thePlacementIsShownAndCannotBeCancelled() {
    QFETCH(bool, chinese);
    QFETCH(QString, placing);
    QFETCH(QString, message);
    if (chinese)
        window->cn();
    // An earlier set of the name: the new pieces wait in the split's folder, then take its names.
    const std::string source = prepareSplit(150);
    // The earlier set is split straight through the engine, outside the window; new bytes then
    // replace the source, so the window's split must take the old pieces' names.
    QCOMPARE(engine::SplitFile(source, "1").outcome, engine::SplitOutcome::SplitDone);
    const std::string bytes = PatternBytes(150 * PieceBytes, 9);
    WriteFile(source, bytes);
    slowDown(); // each name taken takes 20 ms too: some 3 s of placement
    Watcher watcher(window.get());
    bool cancelEnabled = true;
    watcher.onPlacing = [&cancelEnabled](QProgressDialog* progress) {
        auto* cancel = progress->findChild<QPushButton*>();
        // Cancel must be disabled during placement; pressing it and Escape must change nothing.
        cancelEnabled = cancel && cancel->isEnabled();
        QTest::keyClick(progress, Qt::Key_Escape);
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
    };
    start(false);
    const QRegularExpression line(placing);
    QStringList shown;
    for (const QString& label : watcher.seen.labels)
        if (line.match(label.section(QLatin1Char('\n'), 1, 1)).hasMatch())
            shown << label;
    QVERIFY2(!shown.isEmpty(), qPrintable(watcher.seen.labels.join(QStringLiteral(" | "))));
    QVERIFY(!cancelEnabled);
    // Neither Escape nor the button stopped it: the new set stands whole.
    QCOMPARE(watcher.seen.messages, QStringList{message});
    // Joining the placed pieces gives back the new bytes, so placement finished for every piece.
    engine::JoinOutcome joined =
        engine::JoinFiles(engine::PiecePath(source, 0), *folder / "out").outcome;
    QCOMPARE(joined, engine::JoinOutcome::JoinDone);
    QVERIFY(ReadFile(*folder / "out") == bytes);
}

void LongActionTest::aJoinStuckInAPipeEnds_data() {
    QTest::addColumn<int>("signal"); // 0: the Cancel button
    QTest::newRow("Cancel") << 0;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void LongActionTest::aJoinStuckInAPipeEnds() {
    QFETCH(int, signal);
    // A reader that never reads: the join fills the pipe and waits in its write.
    prepareJoin(500);
    const std::string pipe = *folder / "pipe";
    QVERIFY(::mkfifo(pipe.c_str(), 0600) == 0);
    QProcess reader;
    // The shell opens the pipe for reading, passed in as "$0", and then sleeps without ever
    // reading.
    reader.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec sleep 100000 < \"$0\""), q(pipe)});
    QVERIFY(reader.waitForStarted());
    // The output is the pipe, which already exists, so the join asks about replacing it first.
    window->Edit3->setText(q(pipe));
    const platform::StopSignalsClose stopSignals(window.get());

    Watcher watcher(
        window.get(),
        [signal](QProgressDialog* progress) {
            // 0 presses Cancel; any other value raises the signal, which StopSignalsClose is
            // expected to turn into closing the window.
            if (signal == 0)
                pressCancel(progress);
            else
                std::raise(signal);
        },
        1000);
    QElapsedTimer clock;
    clock.start();
    start(true);
    const qint64 tookMs = clock.elapsed();
    // The reader is killed only after start() has returned, so the join ended while the pipe was
    // still full.
    reader.kill();
    reader.waitForFinished();

    QVERIFY(watcher.seen.progressSeen);
    QVERIFY2(tookMs < 8000, qPrintable(QString::number(tookMs)));
    QVERIFY(!window->ActionRunning());
    // An existing pipe is asked about as any output the join would write.
    QCOMPARE(watcher.seen.questions,
             QStringList{QStringLiteral("pipe already exists. Replace it?")});
    if (signal == 0) {
        QCOMPARE(watcher.seen.messages, QStringList{QStringLiteral("Cancelled.")});
        QVERIFY(window->isVisible());
    } else {
        QCOMPARE(watcher.seen.messages, QStringList{}); // closing says nothing
        QVERIFY(!window->isVisible());
    }
}

void LongActionTest::aPipeWhoseReaderLeftIsAWriteError() {
    // The reader takes ten bytes and goes: the next write fails, and the program lives on to say
    // so.
    prepareJoin(500);
    const std::string pipe = *folder / "pipe";
    QVERIFY(::mkfifo(pipe.c_str(), 0600) == 0);
    QProcess reader;
    // head reads ten bytes and exits, leaving the join writing to a pipe with no reader.
    reader.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec head -c 10 < \"$0\" > /dev/null"), q(pipe)});
    QVERIFY(reader.waitForStarted());
    window->Edit3->setText(q(pipe));
    Watcher watcher(window.get());
    start(true);
    // Either the reader has already finished or the test waits for it to finish.
    QVERIFY(reader.state() == QProcess::NotRunning || reader.waitForFinished());
    QCOMPARE(watcher.seen.messages, QStringList{QStringLiteral("Cannot write the output file!")});
    QVERIFY(window->isVisible());
}

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    // The size patterns in the progress tests accept only '.', so the separator is fixed whatever
    // the locale.
    platform::SetDecimalSeparator(".");
    platform::Application app(argc, argv);
    TakeTitleFromExecutable(app);
    // Windows closed between tests must not quit the application while tests remain.
    app.setQuitOnLastWindowClosed(false);
    LongActionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "long_action_test.moc"
