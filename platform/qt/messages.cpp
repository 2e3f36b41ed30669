#include "platform/qt/messages.h"

#include "platform/qt/application.h"

#include <QMessageBox>

namespace platform {

void ShowMessage(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, Application::instance()->Title(), message,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace platform
