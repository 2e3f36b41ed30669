#pragma once
// Hands documents, mail and web addresses to the desktop, which opens them with whatever the
// user has associated with them. The result is not looked at.

#include <QString>
#include <functional>

namespace platform {

// A bare name is a document in the current working directory; "mailto:" and web addresses go
// as they are.
void ShellOpen(const QString& target);

// Test seam: receives every hand-off instead of the desktop.
using ShellHandler = std::function<void(const QString& target)>;
void SetShellHandlerForTests(ShellHandler handler);

} // namespace platform
