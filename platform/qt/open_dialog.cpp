/*
 * Wraps QFileDialog for opening one existing file, with filters given as "description|pattern"
 * pairs. Execute picks a start folder, runs Qt's own dialog modally and, on a confirmed pick,
 * stores the native path in FileName. It also remembers the folder for later calls.
 */
#include "platform/qt/open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform {

QStringList OpenDialog::QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Example: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)". A trailing
    // description with no pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        // The details are hidden from view, so the description shows as written.
        result << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return result;
}

bool OpenDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QString start = QDir::currentPath();
    // InitialDir wins when it is an existing folder, then the last folder used, then the current
    // directory.
    for (const QString& folder : {InitialDir, lastFolder_})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            start = folder;
            break;
        }
    dialog.setDirectory(start);
    dialog.setNameFilters(QtNameFilters(Filter));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // Where the user last looked, picked or not, is where the next use starts.
    lastFolder_ = dialog.directory().absolutePath();
    if (!confirmed || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    lastFolder_ = QFileInfo(FileName).absolutePath();
    // Makes the picked file's folder the working directory, so relative paths resolved later start
    // from there.
    QDir::setCurrent(lastFolder_);
    return true;
}

} // namespace platform
