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
#include "ui/texts/outcome_messages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>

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
    Label10->adjustSize();
    buildStatusBar();
    connectHandlers();

    en();

    resize(307, MainMenu1->sizeHint().height() + 158 + StatusBarHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainf::~TMainf() {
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
    // A size text that is no number raises the conversion error, shown by the error box.
    const auto report = engine::SplitFile(toBytes(Edit1->text()), toBytes(Edit4->text()));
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
    Edit3->setText(fromBytes(engine::SourcePathOf(toBytes(OpenDialog1.FileName))));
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
    const auto report = engine::JoinFiles(toBytes(Edit2->text()), toBytes(Edit3->text()));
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
        platform::ShellOpen(QStringLiteral("ReadmeCN.htm"));
    if (LangCode() == QLatin1String("EN"))
        platform::ShellOpen(QStringLiteral("ReadmeEN.htm"));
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
