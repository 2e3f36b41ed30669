#include "platform/qt/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

ShellHandler& handlerForTests() {
    static ShellHandler handler;
    return handler;
}

QUrl urlFor(const QString& target) {
    const QUrl url(target);
    if (url.isValid() && url.scheme().size() > 1) // "C:" would be a drive, not a scheme
        return url;
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(target));
}

} // namespace

void ShellOpen(const QString& target) {
    if (handlerForTests()) {
        handlerForTests()(target);
        return;
    }
    QDesktopServices::openUrl(urlFor(target));
}

QStringList DataFolders() {
    const QString program = QCoreApplication::applicationDirPath();
    return {program, QDir(program).filePath(QStringLiteral("../share/kerbolo")),
            QStringLiteral(KERBOLO_DATA_DIR)};
}

QString DocumentPath(const QString& name) {
    if (QFileInfo(QDir::current().filePath(name)).isFile())
        return name; // the current folder keeps precedence
    for (const QString& folder : DataFolders()) {
        const QFileInfo installed(QDir(folder).filePath(name));
        if (installed.isFile())
            return QDir::toNativeSeparators(QDir::cleanPath(installed.absoluteFilePath()));
    }
    return name;
}

void SetShellHandlerForTests(ShellHandler handler) {
    handlerForTests() = std::move(handler);
}

} // namespace platform
