#pragma once
// Which text of the table each control of the main window shows, listed once for every window:
// a window applies a language by handing each pair to its own setter, which knows only how its
// toolkit sets a caption, a menu's title, a tab's, a label's or a button's hint.

#include "texts/texts.h"

#include <span>

namespace window_rules {

// The main window's controls that show a text of the table, by the names the window gives them.
enum class Control {
    Mainf, // the window's caption
    O1,    // the File menu
    E1,
    TabSheet1,
    TabSheet2,
    Label1,
    Label2,
    Label3,
    Label4,
    SpeedButton1, // a button shows its hint ("short|long"), not a caption
    SpeedButton2,
    SpeedButton3,
    SpeedButton4,
    SpeedButton5,
    Help1, // the Help menu
    About1,
    Contents1,
    Feedback1,
    HomePage1,
};

struct ControlText {
    Control control;
    const char* texts::TextColumn::*text;
};

// Every control with its text, in the order a window sets them.
std::span<const ControlText> ControlTexts();

} // namespace window_rules
