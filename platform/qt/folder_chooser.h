#pragma once
// The folder chooser: an instruction text above a folder tree; only folders can be confirmed.

#include <QString>

namespace platform {

// The chooser's own words, and where it opens.
struct FolderChooserOptions {
    QString title = QStringLiteral("Browse for Folder");
    QString newFolderButton = QStringLiteral("&Make New Folder");
    QString newFolderName = QStringLiteral("New Folder");
    QString folderLabel = QStringLiteral("&Folder:");
    // A folder to show opened and in view, without choosing it; the home folder when empty or
    // gone.
    QString openAt;
};

// With an empty root the whole file system is offered; with an empty `folder` nothing is
// preselected. A folder is chosen in the tree or typed as a path. On confirm `folder` holds the
// chosen folder's full path ("/" for the root, other folders without a trailing separator).
bool SelectDirectory(const QString& caption, const QString& root, QString& folder,
                     const FolderChooserOptions& options = {});

} // namespace platform
