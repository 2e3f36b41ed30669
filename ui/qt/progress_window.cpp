#include "ui/qt/progress_window.h"

#include "platform/qt/application.h"
#include "ui/progress_text.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int ProgressSteps = 1000; // the rules' permille

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent, const texts::TextColumn& texts, QString doing,
                               std::function<void()> onCancel)
    : QProgressDialog(parent), state_(texts, doing.toStdString()), doing_(std::move(doing)),
      onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(platform::Application::instance()->Title());
    setCancelButtonText(text(texts.ProgressCancel));
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setRange(0, ProgressSteps);
    setMinimumWidth(360);
    setToolTip(doing_);
    // The window goes only when the action has ended, clean-up included: a cancel asks the
    // action to stop and nothing more.
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] { askToCancel(); });
}

void ProgressWindow::Show(const window_rules::ActionProgress& progress, std::int64_t elapsedMs) {
    if (const auto view = state_.Report(progress, elapsedMs))
        showView(*view);
}

void ProgressWindow::showView(const window_rules::ProgressState::View& view) {
    if (!view.cancelEnabled)
        disableCancel();
    setLines({doing_, QString::fromStdString(view.amount), QString::fromStdString(view.rate)});
    if (view.permille && *view.permille != value())
        setValue(*view.permille);
}

void ProgressWindow::setLines(const QStringList& lines) {
    lines_ = lines;
    QStringList shown = lines;
    if (!shown.isEmpty())
        shown.front() = doingToFit();
    const QString label = shown.join(QLatin1Char('\n'));
    if (label != labelText())
        setLabelText(label);
}

// A long name would widen the window past the screen: its middle gives way, the ends stay.
QString ProgressWindow::doingToFit() const {
    const int windowWidth = isVisible() ? width() : minimumWidth();
    const int margins = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    return fontMetrics().elidedText(doing_, Qt::ElideMiddle, windowWidth - margins);
}

void ProgressWindow::resizeEvent(QResizeEvent* event) {
    QProgressDialog::resizeEvent(event);
    if (!lines_.isEmpty())
        setLines(lines_); // as much of the name as the new width holds
}

void ProgressWindow::disableCancel() {
    if (auto* button = findChild<QPushButton*>())
        button->setEnabled(false);
}

void ProgressWindow::askToCancel() {
    const auto view = state_.AskToCancel();
    if (!view)
        return;
    showView(*view);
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
