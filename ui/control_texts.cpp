/*
 * Pairs each main-window control with the member of the text table that holds its text, so a
 * window applies a language by reading that member from one column for each pair.
 */
#include "ui/control_texts.h"

namespace window_rules {

std::span<const ControlText> ControlTexts() {
    using C = texts::TextColumn;
    // Static storage, so the returned span stays valid for the whole program; the order of the
    // entries is the order windows set the texts.
    static constexpr ControlText list[] = {
        {Control::Mainf, &C::MainCaption},
        {Control::O1, &C::O1},
        {Control::E1, &C::E1},
        {Control::TabSheet1, &C::TabSheet1},
        {Control::TabSheet2, &C::TabSheet2},
        {Control::Label1, &C::Label1},
        {Control::Label2, &C::Label2},
        {Control::Label3, &C::Label3},
        {Control::Label4, &C::Label4},
        {Control::SpeedButton1, &C::SpeedButton1Hint},
        {Control::SpeedButton2, &C::SpeedButton2Hint},
        {Control::SpeedButton3, &C::SpeedButton3Hint},
        {Control::SpeedButton4, &C::SpeedButton4Hint},
        {Control::SpeedButton5, &C::SpeedButton5Hint},
        {Control::Help1, &C::Help1},
        {Control::About1, &C::About1},
        {Control::Contents1, &C::Contents1},
        {Control::Feedback1, &C::Feedback1},
        {Control::HomePage1, &C::HomePage1},
    };
    return list;
}

} // namespace window_rules
