#include "ui/win32/field_text.h"

#include "platform/name_text.h"
#include "texts/message.h"
#include "ui/win32/controls.h"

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
    // A lone surrogate (pasted from elsewhere, or in a name another system wrote) is no
    // character at all; the conversion would make it U+FFFD, naming another file.
    if (hasLoneSurrogate(text))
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

bool HasLoneSurrogate(const std::wstring& text) {
    return hasLoneSurrogate(text);
}

} // namespace win32_ui
