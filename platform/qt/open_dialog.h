#pragma once
// The file-open dialog: a "description|pattern" filter, a file name, a modal run. A confirmed
// pick moves the working directory to the picked file's folder.

#include <QString>

class QWidget;

namespace platform {

class OpenDialog {
public:
    QString Filter;     // "description|pattern[|description|pattern...]"
    QString FileName;   // the full path chosen, after a confirmed Execute
    QString DefaultExt; // kept for the layout; Qt would append it to typed names literally
    // The folder to open at; when empty or gone, the folder of the last pick, else the current
    // folder.
    QString InitialDir;

    // Modal over the application's windows; true when the user confirmed a file.
    bool Execute(QWidget* parent);

    // The dialog's filters in Qt's form. "*.*" matches every file, as users of the filter expect.
    static QStringList QtNameFilters(const QString& filter);

private:
    QString lastFolder_;
};

} // namespace platform
