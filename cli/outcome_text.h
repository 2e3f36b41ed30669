#pragma once
// The outcome messages of kerbolo-cli as they go to the terminal: each on one line, the table's
// text in the locale's character set, file names with their own bytes.

#include "engine/join.h"
#include "engine/split.h"
#include "texts/message.h"
#include "texts/texts.h"

#include <string>

namespace cli {

// A name that holds control bytes (a newline, a tab, ESC, ...) quoted as GNU tools quote it for
// the shell ('a'$'\n''b'), so it cannot break a line or drive the terminal; any other name as it
// is. Bytes above ASCII are never changed: they are the name's own character set.
std::string QuotedName(const std::string& name);

// The report's message: the pattern of the column converted from UTF-8 to the locale's character
// set, the names filled in as QuotedName gives them, unconverted.
std::string LocaleMessageFor(const texts::TextColumn& column, const engine::SplitReport& report);
std::string LocaleMessageFor(const texts::TextColumn& column, const engine::JoinReport& report);
// Any message of the table, the same way.
std::string LocaleMessage(const texts::Message& message);
// A pattern of the table with one file name for %1, the same way, and a plain text for %2.
std::string LocaleMessageNaming(const char* pattern, const std::string& name,
                                const std::string& second = {});

} // namespace cli
