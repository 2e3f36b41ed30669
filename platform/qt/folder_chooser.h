#pragma once
// The folder chooser: an instruction text above a folder tree; only folders can be confirmed.

#include <QString>

namespace platform {

// With an empty root the whole file system is offered; with an empty `folder` nothing is
// preselected. On confirm `folder` holds the chosen folder's full path ("/" for the root, other
// folders without a trailing separator).
bool SelectDirectory(const QString& caption, const QString& root, QString& folder);

} // namespace platform
