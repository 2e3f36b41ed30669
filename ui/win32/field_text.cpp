#include "ui/win32/field_text.h"

#include "platform/name_text.h"
#include "texts/message.h"
#include "ui/win32/controls.h"

#include <optional>

namespace win32_ui {

FieldName NameOfText(const std::wstring& text, const texts::TextColumn& column) {
    const std::string utf8 = Utf8(text);
    const auto refuse = [&](texts::NameRefusal why) {
        return FieldName{
            {}, texts::Plain(texts::RefusalOfName(column, why, utf8, platform::NameCodeSet()))};
    };
    // A lone surrogate (pasted from elsewhere) is no character at all.
    if (utf8.empty() && !text.empty())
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
