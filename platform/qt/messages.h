#pragma once

#include <QString>

namespace platform {

// A modal box centred on the screen, titled with the application title, holding the message and
// one OK button, without an icon.
void ShowMessage(const QString& message);

} // namespace platform
