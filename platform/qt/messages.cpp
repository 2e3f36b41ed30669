#include "platform/qt/messages.h"

#include "platform/qt/application.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace platform {
namespace {

// What a title bar holds besides the caption: an icon and up to three buttons, and margins.
constexpr int TitleBarItems = 4;
constexpr int TitleBarItemWidth = 32;
constexpr int TitleBarMargins = 24;

} // namespace

int MinimumWidthForTitle(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true); // title bars commonly draw the caption bold
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarItems * TitleBarItemWidth +
           TitleBarMargins;
}

void FitTitle(QMessageBox& box) {
    // The box sizes itself to its layout's minimum when shown: widen that minimum.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(MinimumWidthForTitle(box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void ShowMessage(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, Application::instance()->Title(), message,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    FitTitle(box);
    box.exec();
}

bool AskYesNo(const QString& question) {
    QMessageBox box(QMessageBox::Question, Application::instance()->Title(), question,
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace platform
