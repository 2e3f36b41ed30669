/*
 * Carries out the split and join buttons' steps through a PageView. Each action reads its names
 * first and stops at the first refusal. The join asks before replacing, and both actions run their
 * work in the background, returning silently when the window closed meanwhile. Only then is the
 * outcome shown, followed by a change of focus or emptied fields.
 */
#include "ui/page_actions.h"

#include "engine/piece_naming.h"
#include "platform/name_text.h"
#include "texts/outcome_messages.h"
#include "ui/actions.h"
#include "ui/progress_text.h"

namespace window_rules {
namespace {

// The name in `field` into `bytes`; false after its refusal has been shown.
bool nameOf(PageView& view, Field field, std::string& bytes) {
    FieldName name = view.NameIn(field);
    if (!name.refusal.empty()) {
        // A refusal is shown here, so the callers only return on false without a message of their
        // own.
        view.ShowMessage(name.refusal);
        return false;
    }
    bytes = std::move(name.bytes);
    return true;
}

// Before a join replaces an existing file: true to go on.
bool replaceAsked(PageView& view, const texts::TextColumn& column, const std::string& firstPiece,
                  const std::string& output) {
    // No question is asked when AsksBeforeReplacing says no, and a No answer returns false, which
    // stops the join.
    return !AsksBeforeReplacing(firstPiece, output) ||
           view.AskYesNo(ReplaceQuestion(column, output));
}

} // namespace

std::string ShownMessage(const texts::Message& message) {
    // Plain texts pass unchanged as UTF-8, while name bytes go through NameToUtf8 to become text
    // the window can draw.
    return texts::Render(
        message, [](const std::string& utf8) { return utf8; }, platform::NameToUtf8);
}

std::string ReplaceQuestion(const texts::TextColumn& column, const std::string& output) {
    // Only the output's file name goes into the question, not its whole path.
    return ShownMessage(texts::Naming(column.MsgReplaceOutput, engine::ExtractFileName(output)));
}

void SplitPageAction(PageView& view, const texts::TextColumn& column, std::int32_t& pieceSize) {
    std::string source;
    if (!nameOf(view, Field::SplitSource, source))
        return;
    engine::SplitReport report;
    if (!view.RunInBackground(DoingLine(column, false, source),
                              SplitWork(source, view.TextIn(Field::SplitSize), report)))
        return;
    // The size the split used is stored before the message shows, and only when the split got far
    // enough to report one.
    if (report.pieceSize)
        pieceSize = *report.pieceSize;
    view.ShowMessage(ShownMessage(texts::MessageOf(column, report)));
    if (const auto field = FocusAfterSplit(report.outcome))
        view.Focus(*field);
}

void JoinPageAction(PageView& view, const texts::TextColumn& column) {
    std::string firstPiece, output;
    // The output field is read only once the first piece's name has been accepted.
    if (!nameOf(view, Field::FirstPiece, firstPiece) || !nameOf(view, Field::Output, output))
        return;
    // The proposed output is often an existing file, and maybe another one of that name.
    if (!replaceAsked(view, column, firstPiece, output))
        return;
    engine::JoinReport report;
    if (!view.RunInBackground(DoingLine(column, true, output),
                              JoinWork(firstPiece, output, report)))
        return;
    view.ShowMessage(ShownMessage(texts::MessageOf(column, report)));
    // Both fields are emptied only when the join succeeded, and they stay filled after any
    // failure.
    if (EmptiesFieldsAfterJoin(report.outcome)) {
        view.Clear(Field::FirstPiece);
        view.Clear(Field::Output);
    }
}

} // namespace window_rules
