#include "ui/Main.h"

#include "engine/join.h"
#include "engine/path_rules.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "platform/qt/application.h"
#include "platform/qt/folder_chooser.h"
#include "platform/qt/messages.h"
#include "platform/qt/shell.h"
#include "ui/about.h"
#include "ui/maker.h"
#include "texts/outcome_messages.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

// The images live in this library; a static library's resources must be registered by hand.
static void registerResources() {
    Q_INIT_RESOURCE(kerbolo);
}

namespace {

// Paths and size texts cross to the engine as bytes of the system's code set.
std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}
QString fromBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The output the first-piece picker proposes for a piece: its path without the extension.
QString proposedOutput(const QString& firstPiece) {
    return fromBytes(engine::SourcePathOf(toBytes(firstPiece)));
}

// A name ending in ".3h" and a number belongs to a piece set.
bool isPieceName(const QString& path) {
    static const QRegularExpression piece(QStringLiteral("\\.3h[0-9]+$"));
    return piece.match(QFileInfo(path).fileName()).hasMatch();
}

// The first local file a drag carries; folders and other addresses do not count.
QString arrivedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            return path;
    }
    return {};
}

// Input a window does not take while an action runs; painting, hints and closing go on.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Whether input to `object` is input to `window`: a widget's by its window, a shortcut's or an
// action's by the nearest widget it belongs to (the progress window's Escape is its own).
bool belongsTo(const QObject* object, const QWidget* window) {
    for (; object; object = object->parent())
        if (const auto* widget = qobject_cast<const QWidget*>(object))
            return widget->window() == window;
    return false;
}

// m:ss, or h:mm:ss from an hour on.
QString formatTime(qint64 seconds) {
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(two(seconds / 60 % 60))
        .arg(two(seconds % 60));
}

constexpr int ProgressWindowDelayMs = 500;
constexpr int ProgressUpdateMs = 200;
constexpr int ProgressSteps = 1000;

constexpr int StatusBarHeight = 19;
constexpr int HintPanelWidth = 136;
constexpr int TabWidth = 66;

} // namespace

TMainf::TMainf(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      ImageList1((registerResources(), QStringLiteral(":/images/menu.png")), 16) {
    setupUi(this);

    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    // The menu and the status bar keep the system's own fonts.
    MainMenu1->setFont(QApplication::font("QMenuBar"));
    StatusBar1->setFont(QApplication::font("QStatusBar"));
    setWindowIcon(QIcon(QStringLiteral(":/images/kerbolo.png")));

    PageControl1->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { width: %1px; height: 18px; margin: 1px 2px 1px 0;"
                       " border: 1px solid palette(mid); border-radius: 2px;"
                       " background: palette(button); }"
                       " QTabBar::tab:selected { background: palette(base);"
                       " border-color: palette(dark); }")
            .arg(TabWidth - 2));
    PageControl1->setCurrentWidget(TabSheet1);

    SpeedButton1->setIcon(GlyphIcon(QStringLiteral(":/images/glyph-browse.png")));
    SpeedButton2->setIcon(GlyphIcon(QStringLiteral(":/images/glyph-cut.png")));
    SpeedButton3->setIcon(GlyphIcon(QStringLiteral(":/images/glyph-first-piece.png")));
    SpeedButton4->setIcon(GlyphIcon(QStringLiteral(":/images/glyph-save.png")));
    SpeedButton5->setIcon(GlyphIcon(QStringLiteral(":/images/glyph-join.png")));

    E1->setIcon(ImageList1.Icon(0));
    S1->setIcon(ImageList1.Icon(1));
    English1->setIcon(ImageList1.Icon(2));
    Feedback1->setIcon(ImageList1.Icon(3));
    HomePage1->setIcon(ImageList1.Icon(4));
    // F1 works from every control of the window, the edit fields included.
    Contents1->setShortcutContext(Qt::WindowShortcut);

    OpenDialog1.DefaultExt = QStringLiteral("*.*");
    setAcceptDrops(true);
    // The fields take dropped text as before; dropped files are the window's (eventFilter).
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->installEventFilter(this);
    Label10->adjustSize();
    buildStatusBar();
    connectHandlers();

    en();

    resize(307, MainMenu1->sizeHint().height() + 158 + StatusBarHeight);
}

TMainf::~TMainf() {
    action_.reset(); // stops and waits for a worker still running
    qApp->removeEventFilter(this);
    // The hint event must not call into a window that is gone.
    if (auto* application = platform::Application::instance())
        application->SetOnHint({});
}

void TMainf::buildStatusBar() {
    StatusBar1->setFixedHeight(StatusBarHeight);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(HintPanelWidth);
    StatusPanel1 = new QLabel(maker::HomePage(), StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    // The window's width decides how much of the address shows, not the other way round.
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1); // the last panel runs to the bar's right end
}

void TMainf::connectHandlers() {
    // Every handler runs guarded: an exception it lets out reaches the error box.
    auto on = [this](auto* sender, auto signal, void (TMainf::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { platform::RunHandler([&] { (this->*handler)(); }); });
    };
    on(SpeedButton1, &QToolButton::clicked, &TMainf::SpeedButton1Click);
    on(SpeedButton2, &QToolButton::clicked, &TMainf::SpeedButton2Click);
    on(SpeedButton3, &QToolButton::clicked, &TMainf::SpeedButton3Click);
    on(SpeedButton4, &QToolButton::clicked, &TMainf::SpeedButton4Click);
    on(SpeedButton5, &QToolButton::clicked, &TMainf::SpeedButton5Click);
    on(E1, &QAction::triggered, &TMainf::E1Click);
    on(English1, &QAction::triggered, &TMainf::English1Click);
    on(S1, &QAction::triggered, &TMainf::S1Click);
    on(Contents1, &QAction::triggered, &TMainf::Contents1Click);
    on(Feedback1, &QAction::triggered, &TMainf::Feedback1Click);
    on(HomePage1, &QAction::triggered, &TMainf::Label8Click);
    on(About1, &QAction::triggered, &TMainf::About1Click);
}

void TMainf::applyTexts(const texts::TextColumn& column) {
    auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    setWindowTitle(text(column.MainCaption));
    O1->setTitle(text(column.O1));
    E1->setText(text(column.E1));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), text(column.TabSheet1));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet2), text(column.TabSheet2));
    Label1->setText(text(column.Label1));
    Label2->setText(text(column.Label2));
    Label3->setText(text(column.Label3));
    Label4->setText(text(column.Label4));
    SpeedButton2->setProperty("hint", text(column.SpeedButton2Hint));
    SpeedButton1->setProperty("hint", text(column.SpeedButton1Hint));
    SpeedButton3->setProperty("hint", text(column.SpeedButton3Hint));
    SpeedButton4->setProperty("hint", text(column.SpeedButton4Hint));
    SpeedButton5->setProperty("hint", text(column.SpeedButton5Hint));
    if (auto* application = platform::Application::instance())
        application->RefreshHint();
    Texts = &column; // filters, messages and LangCode
    Help1->setTitle(text(column.Help1));
    About1->setText(text(column.About1));
    Contents1->setText(text(column.Contents1));
    Feedback1->setText(text(column.Feedback1));
    HomePage1->setText(text(column.HomePage1));
    // Labels size themselves to their text, so neither language is cut off.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->adjustSize();
}

void TMainf::en() {
    applyTexts(texts::English());
}
void TMainf::cn() {
    applyTexts(texts::Chinese());
}

QString TMainf::LangCode() const {
    return Texts ? QString::fromUtf8(Texts->LangCode) : QString();
}
QString TMainf::AllFilesFilter() const {
    return Texts ? QString::fromUtf8(Texts->AllFilesFilter) : QString();
}
QString TMainf::FirstPieceFilter() const {
    return Texts ? QString::fromUtf8(Texts->FirstPieceFilter) : QString();
}

void TMainf::FormCreate() {
    platform::Application::instance()->SetOnHint([this] { ShowHint(); });
}

void TMainf::ShowHint() {
    StatusPanel0->setText(platform::Application::instance()->Hint());
}

void TMainf::SpeedButton1Click() {
    OpenDialog1.Filter = AllFilesFilter();
    OpenDialog1.FileName.clear();
    if (OpenDialog1.Execute(this))
        Edit1->setText(OpenDialog1.FileName);
}

void TMainf::SpeedButton2Click() {
    const std::string source = toBytes(Edit1->text());
    const std::string sizeText = toBytes(Edit4->text());
    engine::SplitReport report;
    // A size text that is no number raises the conversion error before anything is written;
    // it is rethrown here and shown by the error box.
    runInBackground(&texts::TextColumn::ProgressSplitting, QFileInfo(Edit1->text()).fileName(),
                    [&](const engine::StopRequest& stop, const engine::Progress& progress) {
                        engine::SplitOptions options;
                        options.progress = progress;
                        options.stop = &stop;
                        report = engine::SplitFile(source, sizeText, options);
                    });
    if (closing_)
        return;
    if (report.pieceSize)
        PieceSize = *report.pieceSize;
    platform::ShowMessage(QString::fromStdString(texts::MessageFor(*Texts, report)));
    if (report.outcome == engine::SplitOutcome::NoSplitFile)
        Edit1->setFocus();
    else if (report.outcome == engine::SplitOutcome::NoSplitSize)
        Edit4->setFocus();
}

void TMainf::SpeedButton3Click() {
    OpenDialog1.Filter = FirstPieceFilter();
    OpenDialog1.FileName.clear();
    if (!OpenDialog1.Execute(this))
        return;
    Edit2->setText(OpenDialog1.FileName);
    Edit3->setText(proposedOutput(OpenDialog1.FileName));
}

void TMainf::SpeedButton4Click() {
    const QString caption =
        platform::Application::LongHint(SpeedButton4->property("hint").toString());
    QString folder;
    if (!platform::SelectDirectory(caption, QString(), folder))
        return;
    const std::string output = toBytes(folder) + toBytes(QString(QDir::separator())) +
                               engine::ExtractFileName(toBytes(Edit2->text()));
    Edit3->setText(fromBytes(engine::ChangeFileExt(output, "")));
}

void TMainf::SpeedButton5Click() {
    const std::string firstPiece = toBytes(Edit2->text());
    const std::string output = toBytes(Edit3->text());
    engine::JoinReport report;
    runInBackground(&texts::TextColumn::ProgressJoining, QFileInfo(Edit3->text()).fileName(),
                    [&](const engine::StopRequest& stop, const engine::Progress& progress) {
                        engine::JoinOptions options;
                        options.progress = progress;
                        options.stop = &stop;
                        report = engine::JoinFiles(firstPiece, output, options);
                    });
    if (closing_)
        return;
    platform::ShowMessage(QString::fromStdString(texts::MessageFor(*Texts, report)));
    if (report.outcome == engine::JoinOutcome::JoinDone) {
        Edit2->clear();
        Edit3->clear();
    }
}

void TMainf::E1Click() {
    close();
}
void TMainf::English1Click() {
    en();
}
void TMainf::S1Click() {
    cn();
}

void TMainf::Contents1Click() {
    if (LangCode() == QLatin1String("CN"))
        platform::ShellOpen(platform::DocumentPath(QStringLiteral("ReadmeCN.htm")));
    if (LangCode() == QLatin1String("EN"))
        platform::ShellOpen(platform::DocumentPath(QStringLiteral("ReadmeEN.htm")));
}

void TMainf::Feedback1Click() {
    platform::ShellOpen(QStringLiteral("mailto:") + maker::Email());
}
void TMainf::Label8Click() {
    platform::ShellOpen(maker::HomePage());
}

void TMainf::About1Click() {
    // A fresh box each time, so nothing revealed in one showing survives into the next.
    auto* box = new TAboutBox(this);
    box->exec();
    delete box;
}

// Long actions ---------------------------------------------------------------------------------

bool TMainf::ActionRunning() const {
    return action_ && !action_->Finished();
}

void TMainf::runInBackground(const char* texts::TextColumn::*doing, const QString& fileName,
                             BackgroundAction::Work work) {
    closing_ = false;
    progressDoing_ = doing;
    progressFile_ = fileName;
    action_ = std::make_unique<BackgroundAction>(std::move(work), AfterProgressForTests);
    // One action at a time: the window takes no input until this one has ended.
    qApp->installEventFilter(this);
    QElapsedTimer clock;
    clock.start();
    QTimer ticks;
    auto tick = [this, &clock] {
        actionElapsedMs_ = clock.elapsed();
        if (!progressWindow_ && actionElapsedMs_ >= ProgressWindowDelayMs)
            openProgressWindow();
        updateProgressWindow();
    };
    connect(&ticks, &QTimer::timeout, this, tick);
    QTimer::singleShot(ProgressWindowDelayMs, &ticks, tick);
    ticks.setInterval(ProgressUpdateMs);
    ticks.start();

    // Whatever ends the wait, the progress window closes before any message is shown.
    struct Ending {
        TMainf* window;
        ~Ending() {
            delete window->progressWindow_;
            window->progressWindow_ = nullptr;
            qApp->removeEventFilter(window);
            window->action_.reset();
        }
    } ending{this};
    action_->Start();
    action_->Wait();
}

void TMainf::openProgressWindow() {
    if (!action_ || action_->Finished())
        return;
    progressWindow_ = new QProgressDialog(this);
    progressWindow_->setObjectName(QStringLiteral("ProgressDialog"));
    progressWindow_->setWindowModality(Qt::WindowModal);
    progressWindow_->setWindowTitle(platform::Application::instance()->Title());
    progressWindow_->setCancelButtonText(QString::fromUtf8(Texts->ProgressCancel));
    progressWindow_->setAutoClose(false);
    progressWindow_->setAutoReset(false);
    progressWindow_->setMinimumDuration(0);
    progressWindow_->setRange(0, ProgressSteps);
    progressWindow_->setMinimumWidth(360);
    // The Cancel button, Escape and the progress window's own close box. The window stays up
    // while the action removes what it wrote, which takes a while for many pieces.
    QObject::disconnect(progressWindow_, SIGNAL(canceled()), progressWindow_, SLOT(cancel()));
    connect(progressWindow_, &QProgressDialog::canceled, this, [this] {
        if (!action_ || action_->StopRequested())
            return;
        action_->Stop();
        progressWindow_->setLabelText(QString::fromUtf8(Texts->ProgressCancelling));
        if (auto* button = progressWindow_->findChild<QPushButton*>())
            button->setEnabled(false);
    });
    updateProgressWindow();
    progressWindow_->show();
}

void TMainf::updateProgressWindow() {
    if (!progressWindow_ || !action_ || action_->StopRequested())
        return;
    const std::int64_t done = action_->Done();
    const std::int64_t total = action_->Total();
    const QLocale locale = LangCode() == QLatin1String("CN")
                               ? QLocale(QLocale::Chinese, QLocale::China)
                               : QLocale(QLocale::English, QLocale::UnitedStates);
    auto size = [&locale](std::int64_t bytes) {
        return locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    };
    auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    QStringList lines{text(Texts->*progressDoing_).arg(progressFile_),
                      text(Texts->ProgressBytes).arg(size(done), size(total))};
    const double seconds = actionElapsedMs_ / 1000.0;
    if (done > 0 && seconds > 0) {
        const double speed = done / seconds;
        const auto left = static_cast<qint64>((total - done) / speed + 0.5);
        lines << text(Texts->ProgressSpeed).arg(size(static_cast<std::int64_t>(speed))) +
                     QStringLiteral("    ") + text(Texts->ProgressTimeLeft).arg(formatTime(left));
    } else {
        lines << QString();
    }
    progressWindow_->setLabelText(lines.join(QLatin1Char('\n')));
    const int value = total > 0 ? static_cast<int>(done * ProgressSteps / total) : 0;
    if (value != progressWindow_->value())
        progressWindow_->setValue(value);
}

void TMainf::closeEvent(QCloseEvent* event) {
    if (ActionRunning()) {
        // Nothing half-written may stay: stop the action and wait for its clean-up.
        closing_ = true;
        action_->Stop();
        action_->WaitUntilEnded();
    }
    QMainWindow::closeEvent(event);
}

bool TMainf::eventFilter(QObject* watched, QEvent* event) {
    if (ActionRunning() && isInput(event->type()) && belongsTo(watched, this))
        return true;
    const auto type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        qobject_cast<QLineEdit*>(watched))
        return takeDrag(static_cast<QDropEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

// Files and desktop ----------------------------------------------------------------------------

bool TMainf::takeDrag(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return false; // text for a field: the field's own business
    const QString path = arrivedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return true;
    }
    event->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        OpenArrivedFile(path);
    return true;
}

void TMainf::dragEnterEvent(QDragEnterEvent* event) {
    if (!takeDrag(event))
        event->ignore();
}
void TMainf::dragMoveEvent(QDragMoveEvent* event) {
    if (!takeDrag(event))
        event->ignore();
}
void TMainf::dropEvent(QDropEvent* event) {
    if (!takeDrag(event))
        event->ignore();
}

void TMainf::OpenArrivedFile(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    if (isPieceName(path) || PageControl1->currentWidget() == TabSheet2) {
        PageControl1->setCurrentWidget(TabSheet2);
        Edit2->setText(path);
        Edit3->setText(proposedOutput(path));
    } else {
        Edit1->setText(path);
    }
}

void TMainf::OpenCommandLine(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty())
        return;
    // Made absolute now: the working directory moves with the file-open dialog.
    OpenArrivedFile(QDir::toNativeSeparators(QFileInfo(arguments[1]).absoluteFilePath()));
}

// Centring ----------------------------------------------------------------------------------

void TMainf::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // By the frame, title bar included, as the desktop centres windows.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    centredDecoration_ = frame.size() - size();
    move(frame.topLeft());
}

void TMainf::recentreForFrame() {
    // A window manager tells the frame's size only once it has taken the window: centre again
    // then, once, and never after the user may have moved it.
    if (!centring_ || frameGeometry().size() - size() == centredDecoration_)
        return;
    centring_ = false;
    centreOnScreen();
}

void TMainf::showEvent(QShowEvent* event) {
    if (!shownOnce_) {
        shownOnce_ = true;
        centring_ = true;
        centreOnScreen();
        // The frame's size arrives with one of these: a move, the activation, or shortly after.
        QTimer::singleShot(300, this, [this] {
            recentreForFrame();
            centring_ = false;
        });
    }
    QMainWindow::showEvent(event);
}

void TMainf::moveEvent(QMoveEvent* event) {
    recentreForFrame();
    QMainWindow::moveEvent(event);
}

void TMainf::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        recentreForFrame();
    QMainWindow::changeEvent(event);
}
