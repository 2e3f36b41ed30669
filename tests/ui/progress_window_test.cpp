// The progress window keeps its width whatever the name of the file: a long name is cut in the
// middle and shown whole in the tooltip.

#include "platform/qt/application.h"
#include "texts/texts.h"
#include "ui/qt/progress_window.h"

#include <QLabel>
#include <QTest>

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aLongNameIsCutInTheMiddleAndTheWindowKeepsItsWidth_data();
    void aLongNameIsCutInTheMiddleAndTheWindowKeepsItsWidth();
};

namespace {

struct Shown {
    int width = 0;
    QString firstLine, toolTip;
    int firstLineWidth = 0, labelWidth = 0;
};

// Opens the progress window for `doing` as the main window does: a first report, then shown.
Shown Open(const QString& doing) {
    QWidget parent;
    parent.resize(307, 200);
    parent.show();
    ProgressWindow window(&parent, texts::English(), doing, {});
    window.Show({true, engine::Stage::CheckingPieces, 1000, 4000}, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    QApplication::processEvents();
    auto* label = window.findChild<QLabel*>();
    Shown shown;
    shown.width = window.width();
    shown.firstLine = label->text().section(QLatin1Char('\n'), 0, 0);
    shown.toolTip = window.toolTip();
    shown.firstLineWidth = label->fontMetrics().horizontalAdvance(shown.firstLine);
    shown.labelWidth = label->width();
    return shown;
}

} // namespace

void ProgressWindowTest::aLongNameIsCutInTheMiddleAndTheWindowKeepsItsWidth_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("longName");
    const QString latin = QString(112, QLatin1Char('m')) + QStringLiteral("_end.avi");
    const QString chinese = QString(112, QChar(0x5F71)) + QStringLiteral("_end.avi");
    QTest::newRow("splitting, Latin") << "Splitting " << latin;
    QTest::newRow("joining, Latin") << "Joining " << latin;
    QTest::newRow("joining, Chinese") << "Joining " << chinese;
}

void ProgressWindowTest::aLongNameIsCutInTheMiddleAndTheWindowKeepsItsWidth() {
    QFETCH(QString, verb);
    QFETCH(QString, longName);
    QCOMPARE(longName.size(), 120);
    const Shown brief = Open(verb + QStringLiteral("movie.avi"));
    const Shown full = Open(verb + longName);
    QCOMPARE(brief.firstLine, verb + QStringLiteral("movie.avi"));
    QCOMPARE(full.width, brief.width);
    QVERIFY2(full.firstLineWidth <= full.labelWidth,
             qPrintable(QStringLiteral("%1 > %2").arg(full.firstLineWidth).arg(full.labelWidth)));
    // Both ends stay: what is done and how the name ends.
    QVERIFY(full.firstLine.startsWith(verb));
    QVERIFY(full.firstLine.endsWith(QStringLiteral("_end.avi")));
    QVERIFY(full.firstLine.contains(QChar(0x2026)));
    QCOMPARE(full.toolTip, verb + longName);
}

int main(int argc, char** argv) {
    platform::Application app(argc, argv); // the progress window takes its title from it
    ProgressWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_window_test.moc"
