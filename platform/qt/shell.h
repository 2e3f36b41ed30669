#pragma once
// Hands documents, mail and web addresses to the desktop, which opens them with whatever the
// user has associated with them. The result is not looked at.

#include <QString>
#include <functional>

namespace platform {

// A bare name is a document in the current working directory; "mailto:" and web addresses go
// as they are.
void ShellOpen(const QString& target);

// The help document `name` as the shell should be given it: the bare name when the current
// working directory holds it, else the installed copy (beside the program in a build tree, or
// in the install prefix's data folder), else the bare name again.
QString DocumentPath(const QString& name);
// Where installed documents are looked for, in order.
QStringList DataFolders();

// Test seam: receives every hand-off instead of the desktop.
using ShellHandler = std::function<void(const QString& target)>;
void SetShellHandlerForTests(ShellHandler handler);

} // namespace platform
