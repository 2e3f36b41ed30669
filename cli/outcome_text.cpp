/*
 * Turns outcome messages into what the terminal gets: each public function builds or takes a
 * texts::Message and passes it to inLocale, which renders the pattern through ToLocaleCharset and
 * each name through QuotedName, so names keep their own bytes. QuotedName returns a name unchanged
 * unless it holds a control byte, and then quotes the whole of it in the shell's '...' and $'...'
 * forms.
 */
#include "cli/outcome_text.h"

#include "cli/locale_text.h"
#include "texts/outcome_messages.h"

namespace cli {
namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

std::string escaped(unsigned char c) {
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default: {
        // Three octal digits of the byte: ESC (27) gives 0, 3 and 3, so \033.
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                              static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7)), '\0'};
        return octal;
    }
    }
}

// The table's text in the locale's character set, the names as QuotedName gives them.
std::string inLocale(const texts::Message& message) {
    return texts::Render(message, ToLocaleCharset, QuotedName);
}

} // namespace

std::string QuotedName(const std::string& name) {
    bool control = false;
    for (const unsigned char c : name)
        control = control || isControl(c);
    if (!control)
        return name;
    // Runs of plain bytes in '...', a quote inside as '\'', runs of control bytes in $'...'.
    std::string quoted = "'";
    bool dollar = false;
    for (const unsigned char c : name) {
        if (isControl(c)) {
            // Closes the plain run and opens a $'...' one; for "a\nb" the result builds up as
            // 'a'$'\n''b'.
            if (!dollar)
                quoted += "'$'";
            dollar = true;
            quoted += escaped(c);
            continue;
        }
        // Closes the $'...' run and reopens a plain one.
        if (dollar)
            quoted += "''";
        dollar = false;
        // A quote cannot stand inside '...': it ends the run, comes escaped, and a new run opens.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += static_cast<char>(c);
    }
    return quoted + "'";
}

std::string LocaleMessageNaming(const char* pattern, const std::string& name,
                                const std::string& second) {
    return inLocale(texts::Naming(pattern, name, second));
}

std::string LocaleMessageFor(const texts::TextColumn& column, const engine::SplitReport& report) {
    return inLocale(texts::MessageOf(column, report));
}

std::string LocaleMessageFor(const texts::TextColumn& column, const engine::JoinReport& report) {
    return inLocale(texts::MessageOf(column, report));
}

std::string LocaleMessage(const texts::Message& message) {
    return inLocale(message);
}

} // namespace cli
