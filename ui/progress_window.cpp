#include "ui/progress_window.h"

#include "platform/qt/application.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPushButton>

namespace {

constexpr int ProgressSteps = 1000;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Numbers and sizes as the interface's language writes them, not the user's locale.
QLocale localeOf(const texts::TextColumn& texts) {
    return QString::fromUtf8(texts.LangCode) == QLatin1String("CN")
               ? QLocale(QLocale::Chinese, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent, const texts::TextColumn& texts, QString doing,
                               std::function<void()> onCancel)
    : QProgressDialog(parent), texts_(texts), doing_(std::move(doing)),
      onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(platform::Application::instance()->Title());
    setCancelButtonText(text(texts_.ProgressCancel));
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setRange(0, ProgressSteps);
    setMinimumWidth(360);
    // The window goes only when the action has ended, clean-up included: a cancel asks the
    // action to stop and nothing more.
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] { askToCancel(); });
}

QString ProgressWindow::FormatTime(qint64 seconds) {
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(two(seconds / 60 % 60))
        .arg(two(seconds % 60));
}

QString ProgressWindow::StageText(const texts::TextColumn& texts, engine::Stage stage,
                                  std::int64_t done, std::int64_t total) {
    const QLocale locale = localeOf(texts);
    const auto number = [&locale](std::int64_t n) { return locale.toString(qlonglong(n)); };
    switch (stage) {
    case engine::Stage::CheckingPieces:
        return text(texts.ProgressChecking).arg(number(done));
    case engine::Stage::PlacingPieces:
        return text(texts.ProgressPlacing).arg(number(done), number(total));
    case engine::Stage::RemovingWritten:
        break;
    }
    return text(texts.ProgressRemoving).arg(number(done), number(total));
}

void ProgressWindow::ShowBytes(std::int64_t done, std::int64_t total, qint64 elapsedMs) {
    if (cancelAsked_ || cleaningUp_)
        return;
    const QLocale locale = localeOf(texts_);
    auto size = [&locale](std::int64_t bytes) {
        return locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    };
    QStringList lines{doing_, text(texts_.ProgressBytes).arg(size(done), size(total))};
    const double seconds = elapsedMs / 1000.0;
    if (done > 0 && seconds > 0) {
        const double speed = done / seconds;
        const auto left = static_cast<qint64>((total - done) / speed + 0.5);
        lines << text(texts_.ProgressSpeed).arg(size(static_cast<std::int64_t>(speed))) +
                     QStringLiteral("    ") + text(texts_.ProgressTimeLeft).arg(FormatTime(left));
    } else {
        lines << QString();
    }
    setLines(lines);
    const int value = total > 0 ? static_cast<int>(done * ProgressSteps / total) : 0;
    if (value != this->value())
        setValue(value);
}

void ProgressWindow::ShowStage(engine::Stage stage, std::int64_t done, std::int64_t total) {
    if (stage == engine::Stage::RemovingWritten) {
        // From here on nothing may stop the clean-up, and the window stays until it is over.
        cleaningUp_ = true;
        disableCancel();
    } else if (stage == engine::Stage::PlacingPieces) {
        // The set is written and takes its names now: there is nothing left to cancel.
        placing_ = true;
        disableCancel();
    } else if (cancelAsked_) {
        return; // "Cancelling..." until the action ends or cleans up
    }
    setLines({doing_, StageText(texts_, stage, done, total), QString()});
    const int value = total > 0 ? static_cast<int>(done * ProgressSteps / total) : 0;
    if (value != this->value())
        setValue(value);
}

void ProgressWindow::ShowCancelling() {
    if (!cleaningUp_)
        setLines({doing_, text(texts_.ProgressCancelling), QString()});
}

void ProgressWindow::setLines(const QStringList& lines) {
    const QString label = lines.join(QLatin1Char('\n'));
    if (label != labelText())
        setLabelText(label);
}

void ProgressWindow::disableCancel() {
    if (auto* button = findChild<QPushButton*>())
        button->setEnabled(false);
}

void ProgressWindow::askToCancel() {
    if (cancelAsked_ || cleaningUp_ || placing_)
        return;
    cancelAsked_ = true;
    disableCancel();
    ShowCancelling();
    if (onCancel_)
        onCancel_();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // The close box cancels, like the button; the window itself stays until the action ends.
    askToCancel();
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // The application closing every window as it quits (the session ends): the main window
    // then waits for the clean-up.
    QWidget::closeEvent(event);
}

void ProgressWindow::reject() {
    askToCancel();
}
