#include "cli/outcome_text.h"

#include "cli/locale_text.h"
#include "texts/outcome_messages.h"

#include <vector>

namespace cli {
namespace {

// An argument of a message: a name keeps its bytes, a number is ASCII.
struct Argument {
    std::string text;
    bool name;
};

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
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                              static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7)), '\0'};
        return octal;
    }
    }
}

// Fills %1, %2, ... of the UTF-8 pattern: the text between them converted, the arguments not.
std::string fillIn(const char* pattern, const std::vector<Argument>& arguments) {
    std::string message, text;
    for (const char* p = pattern; *p; ++p) {
        const std::size_t index = p[0] == '%' && p[1] >= '1' && p[1] <= '9' ? p[1] - '1' : 9;
        if (index >= arguments.size()) {
            text += *p;
            continue;
        }
        message += ToLocaleCharset(text);
        text.clear();
        const Argument& argument = arguments[index];
        message += argument.name ? QuotedName(argument.text) : argument.text;
        ++p;
    }
    return message + ToLocaleCharset(text);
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
            if (!dollar)
                quoted += "'$'";
            dollar = true;
            quoted += escaped(c);
            continue;
        }
        if (dollar)
            quoted += "''";
        dollar = false;
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += static_cast<char>(c);
    }
    return quoted + "'";
}

std::string LocaleMessageNaming(const char* pattern, const std::string& name,
                                const std::string& second) {
    return fillIn(pattern, {{name, true}, {second, false}});
}

std::string LocaleMessageFor(const texts::TextColumn& column, const engine::SplitReport& report) {
    return fillIn(texts::MessageFor(column, report.outcome),
                  {{report.piece, true}, {report.asideFolder, true}});
}

std::string LocaleMessageFor(const texts::TextColumn& column, const engine::JoinReport& report) {
    using engine::JoinOutcome;
    const char* pattern = texts::MessageFor(column, report.outcome);
    switch (report.outcome) {
    case JoinOutcome::RecordPieceMissing:
    case JoinOutcome::RecordListsMore:
        return fillIn(pattern, {{report.piece, true}, {std::to_string(report.recordCount), false}});
    case JoinOutcome::OutputPartlyOverwritten:
        return fillIn(pattern, {{report.piece, true}, {report.keptAs, true}});
    case JoinOutcome::EarlierSetAside:
        return fillIn(pattern, {{report.piece, true}, {report.asideFolder, true}});
    default:
        return fillIn(pattern, {{report.piece, true},
                                {std::to_string(report.pieceBytes), false},
                                {std::to_string(report.expectedBytes), false}});
    }
}

} // namespace cli
