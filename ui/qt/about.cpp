/*
 * Builds the About dialog from its designed form, fills in the maker's details, and drives the
 * link labels and the hidden photograph through one event filter installed on the whole
 * application. The filter sends key presses to FormKeyDown, and sends pointer moves and
 * left-button releases on Label9, Label6 or the box itself to the matching handler, each through
 * platform::RunHandler. Moving over a link turns it red and moving over the free box turns both
 * links blue again; clicking opens the mail address or the home page, and Alt+Home or Alt+End
 * shows or hides the photograph's panels.
 */
#include "ui/qt/about.h"

#include "platform/qt/application.h"
#include "platform/qt/shell.h"
#include "ui/maker.h"
#include "ui/qt/jpeg_decoder.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Sized in pixels, not points, so the text keeps the same pixel height on any screen.
QFont arial(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    return font;
}

// Yields a null pixmap when the resource cannot be opened or the JPEG does not decode, so the
// label shows nothing.
QPixmap photograph() {
    QFile file(QStringLiteral(":/images/photo.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const DecodedJpeg decoded = DecodeJpeg(file.readAll());
    return decoded.outcome == JpegOutcome::Decoded ? QPixmap::fromImage(decoded.image) : QPixmap();
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setupUi(this);
    setFixedSize(306, 176);
    setFont(arial(12));
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
    setWindowIcon(QIcon(QStringLiteral(":/images/kerbolo.png")));

    // The same resource as the window icon, shown at its own size because the label is resized to
    // it.
    const QPixmap icon(QStringLiteral(":/images/kerbolo.png"));
    Image1->setPixmap(icon);
    Image1->resize(icon.size());

    QFont title(QStringLiteral("Arial Black"));
    title.setPixelSize(19);
    title.setBold(true);
    title.setUnderline(true);
    Label10->setFont(title);
    QPalette navy = Label10->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label10->setPalette(navy);

    // The four texts come from maker:: as UTF-8; Label6 shows the same home page that Label6Click
    // opens.
    Label7->setText(QStringLiteral("Version：") + QString::fromUtf8(maker::Version()));
    Label8->setText(QString::fromUtf8(maker::Copyright()));
    Label9->setText(QString::fromUtf8(maker::Email()));
    Label6->setText(QString::fromUtf8(maker::HomePage()));
    // Both links start underlined and blue, the colour FormMouseMove restores.
    for (QLabel* link : {Label9, Label6}) {
        QFont font = arial(12);
        font.setUnderline(true);
        link->setFont(font);
        setLinkColour(link, Qt::blue);
    }

    // Labels size themselves to their text, so the maker's details are never cut off.
    for (QLabel* label : {Label10, Label7, Label8, Label4, Label9, Label5, Label6})
        label->adjustSize();

    // Panel3 fills its background in black and Panel2 is stacked above it; FormKeyDown shows and
    // hides the two together.
    QPalette shadow = Panel3->palette();
    shadow.setColor(QPalette::Window, Qt::black);
    Panel3->setPalette(shadow);
    Panel3->setAutoFillBackground(true);
    Panel2->raise();
    Image3->setPixmap(photograph()); // drawn unscaled from the top left; the bottom rows fall off

    // Only the free area of the box reaches FormMouseMove, as with the links' own handlers.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_NoMousePropagation);
    // One filter on the application sees every key before the focused control (key preview)
    // and every pointer move and click of the box.
    qApp->installEventFilter(this);

    // OK gets the focus, so it is the first receiver of keys when the box opens.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

TAboutBox::~TAboutBox() {
    // Undoes the installEventFilter call of the constructor.
    qApp->removeEventFilter(this);
}

void TAboutBox::setLinkColour(QLabel* link, const QColor& colour) {
    QPalette p = link->palette();
    p.setColor(QPalette::WindowText, colour);
    link->setPalette(p);
}

void TAboutBox::Label9MouseMove() {
    setLinkColour(Label9, Qt::red);
}
void TAboutBox::Label6MouseMove() {
    setLinkColour(Label6, Qt::red);
}
void TAboutBox::FormMouseMove() {
    setLinkColour(Label9, Qt::blue);
    setLinkColour(Label6, Qt::blue);
}
void TAboutBox::Label9Click() {
    platform::ShellOpen(QString::fromUtf8(maker::MailTo()));
}
void TAboutBox::Label6Click() {
    platform::ShellOpen(QString::fromUtf8(maker::HomePage()));
}

// Tested with a mask, so other modifiers may be held as well: Alt+Shift+Home still shows the
// panels.
void TAboutBox::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Home && (modifiers & Qt::AltModifier)) {
        Panel3->show();
        Panel2->show();
    }
    if (key == Qt::Key_End && (modifiers & Qt::AltModifier)) {
        Panel3->hide();
        Panel2->hide();
    }
}

// With no focused widget, the box itself is the first receiver.
QObject* TAboutBox::firstKeyReceiver() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? static_cast<QObject*>(focus) : this;
}

// Walks up the parent chain: true for the box and any widget inside it, false when the chain ends
// at null.
bool TAboutBox::isMine(QObject* object) const {
    for (; object; object = object->parent())
        if (object == this)
            return true;
    return false;
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    const auto run = [](auto&& handler) { platform::RunHandler(handler); };
    switch (event->type()) {
    case QEvent::KeyPress:
        // Seen once, at the first receiver, before it; never consumed.
        if (isMine(watched) && watched == firstKeyReceiver()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            run([&] { FormKeyDown(key->key(), key->modifiers()); });
        }
        break;
    case QEvent::MouseMove:
        if (watched == Label9)
            run([&] { Label9MouseMove(); });
        else if (watched == Label6)
            run([&] { Label6MouseMove(); });
        else if (watched == this)
            run([&] { FormMouseMove(); });
        break;
    case QEvent::MouseButtonRelease:
        // Clicks act on the left button's release, not its press.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == Label9)
                run([&] { Label9Click(); });
            else if (watched == Label6)
                run([&] { Label6Click(); });
        }
        break;
    default:
        break;
    }
    // Every event then goes on to QDialog's own filter.
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // No button has the cancel role, so Escape closes nothing.
    if (event->key() == Qt::Key_Escape) {
        // Left unhandled, so QDialog never sees the key and does not reject.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
