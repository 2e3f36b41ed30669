/*
 * Turns a Message into one string: renderPattern walks a pattern once, passing each run of literal
 * text through the text callback and each argument through the name callback or unchanged, and
 * Render adds the reason after a space in the same way.
 */
#include "texts/message.h"

namespace texts {

namespace {

std::string renderPattern(const char* pattern, const std::vector<MessageArgument>& arguments,
                          const std::function<std::string(const std::string&)>& text,
                          const std::function<std::string(const std::string&)>& name) {
    std::string rendered, run;
    for (const char* p = pattern; *p; ++p) {
        // Only %1 to %9 are placeholders; any other character, or a digit past the arguments, gets
        // the sentinel arguments.size() and stays literal, so "%3" with two arguments prints as
        // "%3".
        const std::size_t index = p[0] == '%' && p[1] >= '1' && p[1] <= '9'
                                      ? static_cast<std::size_t>(p[1] - '1')
                                      : arguments.size();
        if (index >= arguments.size()) {
            run += *p;
            continue;
        }
        // text sees each run between placeholders on its own, even an empty one, as when a pattern
        // starts with %1.
        rendered += text(run);
        run.clear();
        const MessageArgument& argument = arguments[index];
        rendered += argument.name ? name(argument.text) : argument.text;
        // Skips the digit; the loop's own increment then moves past it.
        ++p;
    }
    return rendered + text(run);
}

} // namespace

std::string Render(const Message& message,
                   const std::function<std::string(const std::string&)>& text,
                   const std::function<std::string(const std::string&)>& name) {
    std::string rendered = renderPattern(message.pattern, message.arguments, text, name);
    // A reason without arguments of its own reuses the pattern's, so its %1 is the same argument.
    if (message.reason)
        rendered +=
            text(" ") + renderPattern(message.reason,
                                      message.reasonArguments.empty() ? message.arguments
                                                                      : message.reasonArguments,
                                      text, name);
    return rendered;
}

std::string Plain(const Message& message) {
    const auto same = [](const std::string& text) { return text; };
    return Render(message, same, same);
}

Message Naming(const char* pattern, const std::string& name, const std::string& second) {
    return {pattern, {{name, true}, {second, false}}};
}

Message RefusalOfName(const TextColumn& column, NameRefusal why, const std::string& shown,
                      const std::string& codeSet) {
    return {why == NameRefusal::NotText ? column.MsgNameNotText : column.MsgNameNotInCodeSet,
            {{shown, true}, {codeSet, false}}};
}

} // namespace texts
