/*
 * Converts names between UTF-8, in which the program keeps them, and UTF-16, which the system
 * calls take, and between UTF-16 and other code pages, refusing input that is no text instead of
 * substituting characters. Each conversion asks the system twice: first for the length, then into
 * a buffer of exactly that length. FoldedKey folds case with the system before narrowing,
 * FailureOf sorts error codes into FileFailure, and HasLoneSurrogate finds the one thing UTF-8
 * cannot hold.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform::win32 {

std::optional<std::wstring> WideIn(unsigned codePage, const std::string& bytes) {
    // Answered here because the length call below returns 0 for empty input, which would be read
    // as failure.
    if (bytes.empty())
        return std::wstring();
    const int size = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS makes bad bytes fail the call instead of becoming U+FFFD. An explicit
    // size, not -1, keeps a terminating null out of the count.
    const int length =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    // The second call's result is not checked: it converts the same bytes into the buffer that the
    // first call sized.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::wstring> Wide(const std::string& bytes) {
    return WideIn(CP_UTF8, bytes);
}

std::optional<std::string> NarrowTo(unsigned codePage, const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // UTF-8 and UTF-7 lose no character: only a lone surrogate is refused (WC_ERR_INVALID_CHARS,
    // UTF-8 only; no default character is asked of either).
    const bool exact = codePage == CP_UTF8 || codePage == CP_UTF7;
    BOOL defaulted = FALSE;
    // The system takes only WC_ERR_INVALID_CHARS or 0 for UTF-8 and only 0 for UTF-7, with no
    // default-character arguments. For other code pages, WC_NO_BEST_FIT_CHARS turns a character
    // with no exact equivalent into the default character, so that `defaulted` is set instead of a
    // lookalike being chosen.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS
                        : exact             ? 0
                                            : WC_NO_BEST_FIT_CHARS;
    const int length = ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0,
                                             nullptr, exact ? nullptr : &defaulted);
    if (length <= 0 || defaulted)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr,
                          nullptr);
    return bytes;
}

std::optional<std::string> Narrow(const std::wstring& wide) {
    return NarrowTo(CP_UTF8, wide);
}

// `wide` is taken by value, so the caller's text is left unfolded. The result is empty-handed,
// like Narrow, when a lone surrogate remains.
std::optional<std::string> FoldedKey(std::wstring wide) {
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return NarrowTo(CP_UTF8, wide);
}

// Invalid UTF-8 comes back as an empty string, the same as empty input.
std::wstring WideFromUtf8(const std::string& utf8) {
    return WideIn(CP_UTF8, utf8).value_or(std::wstring());
}

FileFailure FailureOf(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS:
        return FileFailure::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: // a name that is no UTF-8 names nothing
        return FileFailure::Missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
        return FileFailure::Taken;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return FileFailure::NameTooLong;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return FileFailure::NotSupported;
    default:
        return FileFailure::Other;
    }
}

// A high unit followed by a low one is a pair and is skipped. A high unit at the end or before a
// non-low unit, or a low unit on its own, is lone. For example, D83D DE00 gives false, and DE00
// followed by 'A' gives true.
bool HasLoneSurrogate(const std::wstring& text) {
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

} // namespace platform::win32
