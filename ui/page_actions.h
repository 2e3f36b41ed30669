#pragma once
// The steps of the pages' actions, the same for every window: read the fields, refuse a name
// that cannot name a file, ask before a join replaces a file, run the split or the join in the
// background, show its outcome, then hand the keyboard to the field that was refused or empty
// the join page. The window gives its toolkit's part through PageView, as it gives the runner's
// through ActionHost; every text it is handed is UTF-8, names already shown readably.

#include "texts/message.h"
#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/page_rules.h"

#include <cstdint>
#include <string>

namespace window_rules {

// A name as a field holds it: the bytes that name the file, or why there are none.
struct FieldName {
    std::string bytes;
    std::string refusal; // the message to show; empty when `bytes` names the file
};

// What the pages' actions need of a window.
class PageView {
public:
    virtual ~PageView() = default;
    // The name in `field`, as the window keeps it (bytes that arrived unchanged, or its text
    // made into the system's character set).
    virtual FieldName NameIn(Field field) = 0;
    // The text in `field` as it stands.
    virtual std::string TextIn(Field field) = 0;
    // A message box with one OK.
    virtual void ShowMessage(const std::string& message) = 0;
    // A question with Yes and No, No the default: true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // Runs `work` off the window's thread until it has ended, `doing` naming it in the progress
    // view; false when the window was closed meanwhile (the action then says nothing).
    virtual bool RunInBackground(const std::string& doing, ActionRunner::Work work) = 0;
    virtual void Focus(Field field) = 0;
    virtual void Clear(Field field) = 0;
};

// The split page's button (SpeedButton2): the source's name and the size's text, the split, its
// outcome, and the keyboard to the empty field it refused. `pieceSize` takes the size the split
// used, when it came that far, before the outcome is shown. A size text that is no number raises
// the conversion error before anything is written, out of this call.
void SplitPageAction(PageView& view, const texts::TextColumn& column, std::int32_t& pieceSize);
// The join page's button (SpeedButton5): the first piece's and the output's names, the question
// before replacing an existing output (No stops), the join, its outcome, and both fields emptied
// after a join that was done.
void JoinPageAction(PageView& view, const texts::TextColumn& column);

// The question before a join replaces `output`, with its file name as the window shows it.
std::string ReplaceQuestion(const texts::TextColumn& column, const std::string& output);
// A message of the table as a window shows it: the names' bytes as text it can draw.
std::string ShownMessage(const texts::Message& message);

} // namespace window_rules
