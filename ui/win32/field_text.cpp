#include "ui/win32/field_text.h"

#include "platform/name_text.h"
#include "platform/win32/wide_text.h"
#include "texts/message.h"
#include "ui/win32/controls.h"

namespace win32_ui {
FieldName NameOfText(const std::wstring& text, const texts::TextColumn& column) {
    // A lone surrogate (pasted from elsewhere, or in a name another system wrote) is no
    // character at all; the conversion would make it U+FFFD, naming another file.
    if (platform::win32::HasLoneSurrogate(text))
        return FieldName{{}, RefusalOfUnicode(text, column)};
    return FieldName{Utf8(text), {}};
}

std::string RefusalOfUnicode(const std::wstring& text, const texts::TextColumn& column) {
    return texts::Plain(texts::RefusalOfName(column, texts::NameRefusal::NotInCodeSet, Utf8(text),
                                             NamesCharacterSet));
}

std::wstring ShownName(const std::string& bytes) {
    return Wide(platform::NameToUtf8(bytes));
}

} // namespace win32_ui
