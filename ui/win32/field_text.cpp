#include "ui/win32/field_text.h"

#include "platform/name_text.h"
#include "texts/message.h"
#include "ui/win32/controls.h"

#include <optional>

namespace win32_ui {
namespace {

bool hasLoneSurrogate(const std::wstring& text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const wchar_t unit = text[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF)
            ++at; // a pair: one character
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            return true;
    }
    return false;
}

} // namespace

FieldName NameOfText(const std::wstring& text, const texts::TextColumn& column) {
    const std::string utf8 = Utf8(text);
    const auto refuse = [&](texts::NameRefusal why) {
        return FieldName{
            {}, texts::Plain(texts::RefusalOfName(column, why, utf8, platform::NameCodeSet()))};
    };
    // A lone surrogate (pasted from elsewhere) is no character at all; the conversion would
    // make it U+FFFD, a character some code pages (UTF-8) hold, naming another file.
    if (hasLoneSurrogate(text))
        return refuse(texts::NameRefusal::NotText);
    const std::optional<std::string> bytes = platform::NameFromUtf8(utf8);
    if (!bytes)
        return refuse(texts::NameRefusal::NotInCodeSet);
    return FieldName{*bytes, {}};
}

std::wstring ShownName(const std::string& bytes) {
    return Wide(platform::NameToUtf8(bytes));
}

} // namespace win32_ui
