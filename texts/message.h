#pragma once
// One message of the table with its typed arguments: chosen once, here, for every front end;
// the window and kerbolo-cli only render it, each in its own way (a window shows a name's bytes
// as text it can draw, a terminal gets the locale's character set and names quoted).

#include "texts/texts.h"

#include <functional>
#include <string>
#include <vector>

namespace texts {

struct MessageArgument {
    std::string text; // a name's bytes, or UTF-8 text (a count, a character set's name)
    bool name = false;
};

struct Message {
    const char* pattern = ""; // UTF-8, with %1, %2, ... for the arguments
    std::vector<MessageArgument> arguments;
    // A message of our own said after the pattern's (why it happened), with the same arguments,
    // or with its own where it has any.
    const char* reason = nullptr;
    std::vector<MessageArgument> reasonArguments = {};
};

// The pattern's text through `text`, each name through `name`, the other arguments as they are.
std::string Render(const Message& message,
                   const std::function<std::string(const std::string&)>& text,
                   const std::function<std::string(const std::string&)>& name);
// As UTF-8 with every argument as it is: for a test, or a name known to be UTF-8.
std::string Plain(const Message& message);

// A pattern of the table with a name for %1 and a plain text for %2.
Message Naming(const char* pattern, const std::string& name, const std::string& second = {});

// Why a typed or picked name cannot be a file name: %1 the name as the user gave it (a name
// argument, in the front end's own text: the window's UTF-8, the command line's argument), %2
// the character set.
enum class NameRefusal {
    NotText,     // it holds bytes that were no characters when it was read
    NotInCodeSet // a character the character set has no place for
};
Message RefusalOfName(const TextColumn& column, NameRefusal why, const std::string& shown,
                      const std::string& codeSet);

} // namespace texts
