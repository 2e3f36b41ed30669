/*
 * Drives the About box the way a user reaches it, through the main window's menu action, and
 * checks its layout, fonts, link colours, pointer behaviour, the keys that show and hide its
 * photograph, how it closes, and the addresses its links hand to the shell. Two tests call the
 * JPEG decoder directly, on the photograph file and on broken copies of it. init builds and shows
 * a fresh main window and sends every shell request into shellCalls, and cleanup undoes both, so
 * each test starts alike. withAboutBox registers its WhenModal callback before triggering the menu
 * action, so its checks run while the modal box is up.
 */
#include "modal_driver.h"
#include "platform/qt/application.h"
#include "platform/qt/shell.h"
#include "ui/maker.h"
#include "ui/qt/Main.h"
#include "ui/qt/about.h"
#include "ui/qt/application_title.h"
#include "ui/qt/jpeg_decoder.h"

#include <QFile>
#include <QTest>
#include <memory>

using ui_test::PointAt;
using ui_test::WhenModal;

namespace {

// Reads the colour the label's text is drawn in, which the link tests expect to switch between
// blue and red.
QColor linkColour(const QLabel* link) {
    return link->palette().color(QPalette::WindowText);
}

// An empty array when the file cannot be opened, so a missing photograph fails the size and
// outcome checks instead of stopping the run.
QByteArray photoBytes() {
    QFile file(QStringLiteral(KERBOLO_PHOTO));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test case run by QTest::qExec, with init before it and cleanup after
// it.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Each target handed to the shell is recorded instead of opened. The window is shown and
    // exposed before the test starts, so later geometry, focus and clicks act on a real window.
    void init();
    // The window goes before the handler is removed, so anything it asks of the shell while being
    // destroyed still reaches the recorder.
    void cleanup();

    void opensFromTheMenuAsAModalBoxWithItsLayout();
    void pictureKeysShowAndHideThePhotograph();
    void linksTurnRedUnderThePointerAndBlueOverTheFreeArea();
    void linksHandTheirAddressesToTheShell();
    void enterAndTheCloseBoxCloseItButEscapeDoesNot();
    void everyShowingStartsWithThePictureHidden();
    void decodesTheRealPhotograph();
    void aDamagedPictureIsAnOutcomeNotACrash();

private:
    // Runs `inside` on the About box that the menu command shows, then closes it with OK.
    void withAboutBox(const std::function<void(TAboutBox*)>& inside);

    // A new main window for every test, owned here so that cleanup's reset destroys it.
    std::unique_ptr<TMainf> window;
    // Shell targets in the order they were requested; read after the box has closed.
    std::vector<QString> shellCalls;
};

void AboutBoxTest::init() {
    shellCalls.clear();
    platform::SetShellHandlerForTests(
        [this](const QString& target) { shellCalls.push_back(target); });
    window = std::make_unique<TMainf>();
    window->FormCreate();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void AboutBoxTest::cleanup() {
    window.reset();
    platform::SetShellHandlerForTests({});
}

void AboutBoxTest::withAboutBox(const std::function<void(TAboutBox*)>& inside) {
    // The callback runs while the modal box is up. Its QVERIFY failures return only from the
    // callback, and the result check after the trigger catches a box that never appeared.
    const auto seen = WhenModal<QDialog>([inside](QDialog* dialog) {
        // The cast rejects any other modal dialog that might have opened.
        auto* box = dynamic_cast<TAboutBox*>(dialog);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        inside(box);
        // Tests that closed the box themselves skip this. Otherwise OK ends the modal box so the
        // menu action can return.
        if (box->isVisible())
            box->OKButton->click();
    });
    window->About1->trigger();
    // True only once the callback has run, so a menu action that showed no modal dialog fails
    // here.
    QVERIFY(*seen);
}

void AboutBoxTest::opensFromTheMenuAsAModalBoxWithItsLayout() {
    withAboutBox([this](TAboutBox* box) {
        QCOMPARE(QApplication::activeModalWidget(), box);
        QVERIFY(box->isModal());
        QCOMPARE(box->windowTitle(), QStringLiteral("About"));
        QCOMPARE(box->size(), QSize(306, 176));
        QVERIFY(!(box->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(box->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The centres may differ by up to 2 pixels in total, which leaves room for rounding when a
        // size difference is odd.
        QVERIFY((box->geometry().center() - window->geometry().center()).manhattanLength() <= 2);

        // Expected geometries. Panel3 has Panel2's 60x78 size at (8,50) against (4,46), 4 pixels
        // further right and down.
        const struct {
            QWidget* widget;
            QRect geometry;
        } fixed[] = {
            {box->Image1, {21, 6, 32, 32}},      {box->Panel1, {69, 134, 220, 2}},
            {box->OKButton, {221, 144, 57, 26}}, {box->Panel3, {8, 50, 60, 78}},
            {box->Panel2, {4, 46, 60, 78}},      {box->Image3, {0, 0, 59, 77}},
        };
        for (const auto& f : fixed)
            QCOMPARE(f.widget->geometry(), f.geometry);
        // Label8, Label9 and Label6 take their text from maker, so the test follows whatever maker
        // returns.
        const struct {
            QLabel* label;
            QPoint position;
            QString text;
        } labels[] = {
            {box->Label10, {69, 6}, QStringLiteral("Kerbolo")},
            {box->Label7, {69, 46}, QStringLiteral("Version：2.2")},
            {box->Label8, {69, 67}, QString::fromUtf8(maker::Copyright())},
            {box->Label4, {69, 86}, QStringLiteral("EMail：")},
            {box->Label9, {114, 86}, QString::fromUtf8(maker::Email())},
            {box->Label5, {69, 108}, QStringLiteral("URL：")},
            {box->Label6, {114, 108}, QString::fromUtf8(maker::HomePage())},
        };
        for (const auto& l : labels) {
            QCOMPARE(l.label->pos(), l.position);
            QCOMPARE(l.label->text(), l.text);
            // A label at least as wide as its size hint shows its whole text; the text names the
            // label in the failure message.
            QVERIFY2(l.label->width() >= l.label->sizeHint().width(), qPrintable(l.text));
        }
        // The title label uses its own font and navy colour, while the rest of the box inherits
        // 12-pixel Arial.
        QCOMPARE(box->Label10->font().family(), QStringLiteral("Arial Black"));
        QCOMPARE(box->Label10->font().pixelSize(), 19);
        QVERIFY(box->Label10->font().bold() && box->Label10->font().underline());
        QCOMPARE(box->Label10->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(box->font().family(), QStringLiteral("Arial"));
        QCOMPARE(box->font().pixelSize(), 12);
        QCOMPARE(linkColour(box->Label9), QColor(Qt::blue));
        QVERIFY(box->Label9->font().underline());
        QCOMPARE(box->Label6->cursor().shape(), Qt::PointingHandCursor);
        // OK starts as the default button with focus. The other tests rely on this when they send
        // keys to the focus widget.
        QVERIFY(box->OKButton->isDefault());
        QCOMPARE(QApplication::focusWidget(), box->OKButton);
        QCOMPARE(box->Image1->pixmap().size(), QSize(32, 32));
        // The photograph's pixmap is 59x80, the decoded size checked in decodesTheRealPhotograph,
        // inside a 59x77 label.
        QCOMPARE(box->Image3->pixmap().size(), QSize(59, 80));
        QVERIFY(!box->Panel2->isVisible());
        QVERIFY(!box->Panel3->isVisible());
        QVERIFY(!box->windowIcon().isNull());
    });
}

// Home or End alone does nothing. Alt with Home shows both panels, and showing them again keeps
// them shown. Alt with End hides them, and extra modifiers beside Alt still count.
void AboutBoxTest::pictureKeysShowAndHideThePhotograph() {
    withAboutBox([](TAboutBox* box) {
        auto shown = [box] { return box->Panel2->isVisible() && box->Panel3->isVisible(); };
        auto hidden = [box] { return !box->Panel2->isVisible() && !box->Panel3->isVisible(); };
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_Home);
        QVERIFY(hidden());
        QTest::keyClick(focus, Qt::Key_Home, Qt::AltModifier);
        QVERIFY(shown());
        QTest::keyClick(focus, Qt::Key_Home, Qt::AltModifier);
        QVERIFY(shown());
        QTest::keyClick(focus, Qt::Key_End);
        QVERIFY(shown());
        QTest::keyClick(focus, Qt::Key_End, Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(hidden());
        QTest::keyClick(focus, Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(shown());
        // The shadow shows 4 pixels to the right of and below the raised picture.
        QCOMPARE(box->Panel3->geometry().bottomRight() - box->Panel2->geometry().bottomRight(),
                 QPoint(4, 4));
        // x 66 lies inside Panel3 (8 to 67) but right of Panel2 (4 to 63), and y 100 lies within
        // both, so this pixel is the uncovered shadow strip.
        const QImage drawn = box->grab().toImage();
        QCOMPARE(drawn.pixelColor(66, 100), QColor(Qt::black));
        QVERIFY(box->Panel2->geometry().intersects(box->Panel3->geometry()));
        // None of the picture keys closes the box.
        QVERIFY(box->isVisible());
    });
}

// A link turns red under the pointer and stays red until the pointer reaches the box's own free
// area. Only then do both links turn blue again. QTRY_COMPARE polls because the colour changes
// through events.
void AboutBoxTest::linksTurnRedUnderThePointerAndBlueOverTheFreeArea() {
    withAboutBox([](TAboutBox* box) {
        PointAt(box->Label9, QPoint(5, 5));
        QTRY_COMPARE(linkColour(box->Label9), QColor(Qt::red));
        QCOMPARE(linkColour(box->Label6), QColor(Qt::blue));
        PointAt(box->Label6, QPoint(5, 5)); // straight across, no free area between
        QTRY_COMPARE(linkColour(box->Label6), QColor(Qt::red));
        QCOMPARE(linkColour(box->Label9), QColor(Qt::red));
        PointAt(box->OKButton, QPoint(5, 5)); // a control, not the free area
        // A fixed wait gives a wrong change time to show before checking that none happened.
        QTest::qWait(20);
        QCOMPARE(linkColour(box->Label9), QColor(Qt::red));
        // (150,160) lies below the labels, below Panel1 (y 134 to 136) and left of OK (x 221), so
        // it is free area.
        PointAt(box, QPoint(150, 160));
        QTRY_COMPARE(linkColour(box->Label9), QColor(Qt::blue));
        QCOMPARE(linkColour(box->Label6), QColor(Qt::blue));
    });
}

void AboutBoxTest::linksHandTheirAddressesToTheShell() {
    withAboutBox([](TAboutBox* box) {
        QTest::mouseClick(box->Label9, Qt::LeftButton);
        QTest::mouseClick(box->Label6, Qt::LeftButton);
    });
    // Checked after withAboutBox, when the box has closed with OK. The mail address gains a
    // mailto: prefix, and the home page goes out as it is.
    QCOMPARE(shellCalls.size(), std::size_t{2});
    QCOMPARE(shellCalls[0], QStringLiteral("mailto:") + QString::fromUtf8(maker::Email()));
    QCOMPARE(shellCalls[1], QString::fromUtf8(maker::HomePage()));
}

void AboutBoxTest::enterAndTheCloseBoxCloseItButEscapeDoesNot() {
    // Starts at -1 so it differs from both Accepted and Rejected. It is shared because the
    // finished slot writes to it from inside the modal box.
    auto result = std::make_shared<int>(-1);
    withAboutBox([result](TAboutBox* box) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(box->isVisible());
        // Connected only after Escape, so the result recorded is the one Return produces.
        connect(box, &QDialog::finished, [result](int r) { *result = r; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!box->isVisible());
    });
    QCOMPARE(*result, int(QDialog::Accepted));

    withAboutBox([](TAboutBox* box) {
        // close() returns true when the box agreed to close.
        QVERIFY(box->close());
        QVERIFY(!box->isVisible());
    });
    // After both closings nothing modal remains, and the main window takes input again.
    QVERIFY(window->isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void AboutBoxTest::everyShowingStartsWithThePictureHidden() {
    withAboutBox([](TAboutBox* box) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::AltModifier);
        QVERIFY(box->Panel2->isVisible());
    });
    withAboutBox([](TAboutBox* box) {
        QVERIFY(!box->Panel2->isVisible());
        QVERIFY(!box->Panel3->isVisible());
    });
    // No About box is left as a child of the main window after it has closed.
    QVERIFY(window->findChildren<TAboutBox*>().isEmpty());
}

void AboutBoxTest::decodesTheRealPhotograph() {
    const DecodedJpeg decoded = DecodeJpeg(photoBytes());
    QCOMPARE(decoded.outcome, JpegOutcome::Decoded);
    QCOMPARE(decoded.image.size(), QSize(59, 80));
    // The sky is warm at the top and the lake blue at the bottom.
    const QColor top = decoded.image.pixelColor(2, 2), bottom = decoded.image.pixelColor(2, 60);
    QVERIFY(top.red() > top.blue());
    // The colour checks show that the pixels were decoded and not just sized.
    QVERIFY(bottom.blue() > bottom.red());
}

void AboutBoxTest::aDamagedPictureIsAnOutcomeNotACrash() {
    const QByteArray real = photoBytes();
    // Over 400 bytes, so the half-length copy and the overwritten copy differ from each other and
    // from empty input.
    QVERIFY(real.size() > 400);
    QByteArray corrupt = real;
    // The overwrite starts after the first two bytes, the start-of-image marker a JPEG opens with,
    // so the damage lies past a valid beginning.
    for (qsizetype i = 2; i < 200; ++i)
        corrupt[i] = static_cast<char>(0xA5);
    const QByteArray cases[] = {
        real.left(real.size() / 2),
        corrupt,
        QByteArray("not a picture at all"),
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        const DecodedJpeg decoded = DecodeJpeg(bytes);
        // Every case must end as the Damaged outcome with no image.
        QCOMPARE(decoded.outcome, JpegOutcome::Damaged);
        QVERIFY(decoded.image.isNull());
    }
}

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    TakeTitleFromExecutable(app);
    // Closing the About box or a test's main window must not quit the application while other
    // tests remain.
    app.setQuitOnLastWindowClosed(false);
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_box_test.moc"
