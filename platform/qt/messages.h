#pragma once

#include <QString>

class QMessageBox;

namespace platform {

// A modal box centred on the screen, titled with the application title, holding the message and
// one OK button, without an icon.
void ShowMessage(const QString& message);

// A question in a box like ShowMessage's, with Yes and No; No is the default and Escape's
// answer. True for Yes.
bool AskYesNo(const QString& question);

// The narrowest a box titled `title` may be: its caption must fit a window manager's title bar
// beside the bar's icon and buttons, as the system's own message box grows to fit its caption.
int MinimumWidthForTitle(const QString& title);
// Makes `box` at least that wide for its current title.
void FitTitle(QMessageBox& box);

} // namespace platform
