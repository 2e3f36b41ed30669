#include "ui/qt/Main.h"

#include "platform/qt/application.h"
#include "platform/qt/folder_chooser.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/shell.h"
#include "platform/worker_interrupt.h"
#include "ui/control_texts.h"
#include "ui/help_documents.h"
#include "ui/language_facts.h"
#include "ui/maker.h"
#include "ui/page_rules.h"
#include "ui/qt/about.h"
#include "ui/qt/desktop_arrivals.h"
#include "ui/qt/field_names.h"
#include "ui/qt/progress_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <filesystem>
#include <system_error>

// The images live in this library; a static library's resources must be registered by hand.
static void registerResources() {
    Q_INIT_RESOURCE(kerbolo);
}

namespace {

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

// A label's text as the name a screen reader gives the field beside it: without the colon.
QString fieldName(const QString& label) {
    QString name = label;
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name;
}

QString shown(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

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
    // The join may write to a pipe: its reader going away is a write error to report.
    platform::IgnoreBrokenPipes();
    setAcceptDrops(true);
    // The fields take dropped text as before; dropped files are the window's (eventFilter).
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->installEventFilter(this);
    Label10->adjustSize();
    buildStatusBar();
    setUpKeyboard();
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
    StatusPanel1 = new QLabel(QString::fromUtf8(maker::HomePage()), StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    // The window's width decides how much of the address shows, not the other way round.
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1); // the last panel runs to the bar's right end
}

void TMainf::setUpKeyboard() {
    // Every button takes the focus, in the order of its page; Space and Enter press it.
    for (QToolButton* button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5}) {
        // By the keyboard only: a click leaves the focus where it was, as for a flat button.
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, Edit4);
    setTabOrder(Edit4, SpeedButton2);
    setTabOrder(Edit2, SpeedButton3);
    setTabOrder(SpeedButton3, Edit3);
    setTabOrder(Edit3, SpeedButton4);
    setTabOrder(SpeedButton4, SpeedButton5);
    // The source field is first, the page tabs after the pages' controls: typing at start goes
    // into a field. (The tab control itself would come first, handing the focus to its tabs.)
    PageControl1->setFocusPolicy(Qt::NoFocus);
    setTabOrder(SpeedButton5, PageControl1->tabBar());
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit4);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    // A flat button shows the focus only by the style's thin frame: draw it plainly.
    const QString focusFrame = QStringLiteral(
        "QToolButton:focus { border: 1px dotted palette(text); border-radius: 2px; }");
    for (QToolButton* button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        button->setStyleSheet(focusFrame);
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
    // Enter in the last field of a page starts its action, as the page's button would.
    on(Edit4, &QLineEdit::returnPressed, &TMainf::SpeedButton2Click);
    on(Edit3, &QLineEdit::returnPressed, &TMainf::SpeedButton5Click);
    on(E1, &QAction::triggered, &TMainf::E1Click);
    on(English1, &QAction::triggered, &TMainf::English1Click);
    on(S1, &QAction::triggered, &TMainf::S1Click);
    on(Contents1, &QAction::triggered, &TMainf::Contents1Click);
    on(Feedback1, &QAction::triggered, &TMainf::Feedback1Click);
    on(HomePage1, &QAction::triggered, &TMainf::Label8Click);
    on(About1, &QAction::triggered, &TMainf::About1Click);
}

QObject* TMainf::controlOf(window_rules::Control control) {
    // In the order of window_rules::Control.
    QObject* const controls[] = {
        this,   O1,     E1,           TabSheet1,    TabSheet2,    Label1,       Label2,
        Label3, Label4, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
        Help1,  About1, Contents1,    Feedback1,    HomePage1};
    return controls[static_cast<int>(control)];
}

void TMainf::setControlText(window_rules::Control control, const QString& text) {
    QObject* target = controlOf(control);
    if (auto* menu = qobject_cast<QMenu*>(target))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else if (auto* button = qobject_cast<QToolButton*>(target))
        button->setProperty("hint", text);
    else if (target == this)
        setWindowTitle(text);
    else // a page: its tab
        PageControl1->setTabText(PageControl1->indexOf(static_cast<QWidget*>(target)), text);
}

void TMainf::applyLanguage(texts::Language language) {
    const window_rules::LanguageFacts& facts = window_rules::FactsOf(language);
    const texts::TextColumn& column = facts.column;
    for (const window_rules::ControlText& each : window_rules::ControlTexts())
        setControlText(each.control, QString::fromUtf8(column.*each.text));
    if (auto* application = platform::Application::instance())
        application->RefreshHint();
    texts_ = &column; // filters, messages and LangCode
    language_ = language;
    // Labels size themselves to their text, so neither language is cut off.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->adjustSize();
    // Screen readers: a button is named by its hint, a field by its label.
    for (QToolButton* button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        button->setAccessibleName(
            platform::Application::LongHint(button->property("hint").toString()));
    const std::pair<QLineEdit*, QLabel*> fields[] = {
        {Edit1, Label1}, {Edit4, Label2}, {Edit2, Label3}, {Edit3, Label4}};
    for (const auto& [field, label] : fields)
        field->setAccessibleName(fieldName(label->text()));
    // Qt's own words in dialogs and message boxes follow; English needs none.
    platform::UseQtTranslations(QString::fromUtf8(facts.toolkitTranslation));
}

void TMainf::en() {
    applyLanguage(texts::Language::English);
}
void TMainf::cn() {
    applyLanguage(texts::Language::Chinese);
}

QString TMainf::LangCode() const {
    return texts_ ? QString::fromUtf8(texts_->LangCode) : QString();
}
QString TMainf::AllFilesFilter() const {
    return texts_ ? QString::fromUtf8(texts_->AllFilesFilter) : QString();
}
QString TMainf::FirstPieceFilter() const {
    return texts_ ? QString::fromUtf8(texts_->FirstPieceFilter) : QString();
}

void TMainf::FormCreate() {
    platform::Application::instance()->SetOnHint([this] { ShowHint(); });
}

void TMainf::ShowHint() {
    StatusPanel0->setText(platform::Application::instance()->Hint());
}

// The page's view ------------------------------------------------------------------------------

QLineEdit* TMainf::editOf(window_rules::Field field) const {
    // In the order of window_rules::Field.
    QLineEdit* const edits[] = {Edit1, Edit4, Edit2, Edit3};
    return edits[static_cast<int>(field)];
}

window_rules::FieldName TMainf::NameIn(window_rules::Field field) {
    const field_names::Name name = field_names::Of(editOf(field), *texts_);
    return {name.bytes, name.refusal.toStdString()};
}
std::string TMainf::TextIn(window_rules::Field field) {
    return editOf(field)->text().toStdString();
}
void TMainf::ShowMessage(const std::string& message) {
    platform::ShowMessage(shown(message));
}
bool TMainf::AskYesNo(const std::string& question) {
    return platform::AskYesNo(shown(question));
}
void TMainf::Focus(window_rules::Field field) {
    editOf(field)->setFocus();
}
void TMainf::Clear(window_rules::Field field) {
    editOf(field)->clear();
}

// Handlers -------------------------------------------------------------------------------------

void TMainf::SpeedButton1Click() {
    OpenDialog1.Filter = AllFilesFilter();
    OpenDialog1.FileName.clear();
    OpenDialog1.InitialDir =
        field_names::Shown(window_rules::FolderToOpenAt(field_names::Of(Edit1, *texts_).bytes));
    if (OpenDialog1.Execute(this))
        field_names::SetPicked(Edit1, OpenDialog1.FileName);
}

void TMainf::SpeedButton2Click() {
    window_rules::SplitPageAction(*this, *texts_, PieceSize);
}

void TMainf::SpeedButton3Click() {
    OpenDialog1.Filter = FirstPieceFilter() + QLatin1Char('|') +
                         QString::fromUtf8(texts_->AllPiecesFilter) + QLatin1Char('|') +
                         QString::fromUtf8(texts_->NumberedVolumesFilter) + QLatin1Char('|') +
                         QString::fromUtf8(texts_->JoinAnyFileFilter);
    OpenDialog1.FileName.clear();
    OpenDialog1.InitialDir =
        field_names::Shown(window_rules::FolderToOpenAt(field_names::Of(Edit2, *texts_).bytes));
    if (!OpenDialog1.Execute(this))
        return;
    field_names::SetPicked(Edit2, OpenDialog1.FileName);
    const field_names::Name picked = field_names::Of(Edit2, *texts_);
    if (picked.refusal.isEmpty()) {
        // Any piece picked stands for its set, which is joined from its first piece.
        field_names::SetBytes(Edit2, window_rules::JoinStartFor(picked.bytes));
        field_names::SetBytes(Edit3, window_rules::ProposedOutput(picked.bytes));
    } else
        Edit3->setText(QString::fromStdString(
            window_rules::ProposedOutput(OpenDialog1.FileName.toStdString()))); // refused when used
}

void TMainf::SpeedButton4Click() {
    const QString caption =
        platform::Application::LongHint(SpeedButton4->property("hint").toString());
    platform::FolderChooserOptions options;
    options.title = QString::fromUtf8(texts_->FolderChooserTitle);
    options.newFolderButton = QString::fromUtf8(texts_->FolderChooserNewFolder);
    options.newFolderName = QString::fromUtf8(texts_->FolderChooserNewName);
    options.folderLabel = QString::fromUtf8(texts_->FolderChooserFolder);
    if (const field_names::Name output = field_names::Of(Edit3, *texts_); output.refusal.isEmpty())
        options.openAt = field_names::Shown(window_rules::OutputFolderToOpenAt(output.bytes));
    QString folder;
    if (!platform::SelectDirectory(caption, QString(), folder, options))
        return;
    // The folder is Qt's text for it, so its bytes are Qt's encoding; the file name keeps the
    // bytes of the first piece's name.
    field_names::SetBytes(Edit3,
                          window_rules::OutputInFolder(QFile::encodeName(folder).toStdString(),
                                                       field_names::Of(Edit2, *texts_).bytes));
}

void TMainf::SpeedButton5Click() {
    window_rules::JoinPageAction(*this, *texts_);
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
    if (!language_)
        return;
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    platform::ShellOpen(field_names::Shown(
        window_rules::DocumentPath(window_rules::FactsOf(*language_).helpDocument, program)));
}

void TMainf::Feedback1Click() {
    platform::ShellOpen(QString::fromUtf8(maker::MailTo()));
}
void TMainf::Label8Click() {
    platform::ShellOpen(QString::fromUtf8(maker::HomePage()));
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

bool TMainf::RunInBackground(const std::string& doing, window_rules::ActionRunner::Work work) {
    closing_ = false;
    progressDoing_ = doing;
    // One action at a time: the window takes no input until this one has ended.
    qApp->installEventFilter(this);
    window_rules::RunAction(
        action_, host_, std::move(work), AfterProgressForTests,
        {[this] { openProgressWindow(); },
         [this](const window_rules::ActionProgress& progress, std::int64_t elapsedMs) {
             updateProgressWindow(progress, elapsedMs);
         }},
        [this] {
            delete progressWindow_;
            progressWindow_ = nullptr;
            qApp->removeEventFilter(this);
        });
    // Closed while the action ran: the window goes, and says nothing of it.
    return !closing_;
}

void TMainf::openProgressWindow() {
    if (!action_ || action_->Finished())
        return;
    progressWindow_ = new ProgressWindow(this, *texts_, shown(progressDoing_), [this] {
        if (action_)
            action_->Stop();
    });
    updateProgressWindow(action_->Progress(), window_rules::ActionRunner::ProgressDelayMs);
    progressWindow_->show();
}

void TMainf::updateProgressWindow(const window_rules::ActionProgress& progress,
                                  std::int64_t elapsedMs) {
    if (progressWindow_)
        progressWindow_->Show(progress, elapsedMs);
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
    // Enter presses a focused button as Space does.
    if (type == QEvent::KeyPress && qobject_cast<QToolButton*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QToolButton*>(watched)->animateClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Files and desktop ----------------------------------------------------------------------------

bool TMainf::takeDrag(QDropEvent* event) {
    if (!desktop_arrivals::CarriesAddresses(event->mimeData()))
        return false; // text for a field: the field's own business
    const std::optional<std::string> path = desktop_arrivals::ArrivedFile(event->mimeData());
    if (!path) {
        event->ignore();
        return true;
    }
    // Taken as a copy, whatever the source proposes: a source told Move may delete the original.
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return true;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->type() == QEvent::Drop)
        OpenArrivedFile(*path);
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

void TMainf::OpenArrivedFile(const std::string& path) {
    using window_rules::Page;
    const window_rules::Arrival arrival = window_rules::ArrivalOf(path);
    if (arrival.page == Page::Join) {
        PageControl1->setCurrentWidget(TabSheet2);
        field_names::SetBytes(Edit2, arrival.file);
        field_names::SetBytes(Edit3, arrival.output);
    } else if (arrival.page == Page::Split) {
        PageControl1->setCurrentWidget(TabSheet1);
        field_names::SetBytes(Edit1, arrival.file);
    }
}

void TMainf::OpenCommandLine(const std::string& file) {
    if (!file.empty())
        OpenArrivedFile(window_rules::AbsoluteFromHere(file));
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
        Edit1->setFocus(Qt::ActiveWindowFocusReason); // it has the keys once the window is active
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
