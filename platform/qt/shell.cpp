/*
 * Turns a target into a URL and hands it to the desktop, unless a test handler is set, which then
 * gets the raw text instead.
 */
#include "platform/qt/shell.h"

#include <QDesktopServices>
#include <QDir>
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
    // A bare name such as "notes.txt", or a text no URL accepts, is resolved against the current
    // working directory.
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

void SetShellHandlerForTests(ShellHandler handler) {
    handlerForTests() = std::move(handler);
}

} // namespace platform
