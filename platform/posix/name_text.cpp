/*
 * Converts file names between the locale's character set and UTF-8 with iconv. The set is read
 * once from the locale and may be replaced by SetNameCodeSet. Each public call opens its own
 * Converter, which works through a fixed buffer and reports the byte where it stopped.
 */
#include "platform/name_text.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace platform {
namespace {

std::string& codeSet() {
    static std::string set = [] {
        const std::string locale = nl_langinfo(CODESET);
        // ASCII under either of its names, or an empty answer, is taken as UTF-8.
        return locale.empty() || locale == "ANSI_X3.4-1968" || locale == "ASCII"
                   ? std::string("UTF-8")
                   : locale;
    }();
    return set;
}

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts what it can of `in` from `offset` on; stops at the first byte it cannot take and
    // returns false there, with `offset` at that byte.
    bool convert(const std::string& in, std::size_t& offset, std::string& out) {
        char* from = const_cast<char*>(in.data()) + offset;
        std::size_t fromLeft = in.size() - offset;
        while (fromLeft > 0) {
            char buffer[256];
            char* to = buffer;
            std::size_t toLeft = sizeof buffer;
            const std::size_t done = ::iconv(handle_, &from, &fromLeft, &to, &toLeft);
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            // E2BIG only means the buffer filled, so the loop goes on with a fresh one. Any other
            // error stops at the byte that failed and resets the converter's shift state.
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                offset = in.size() - fromLeft;
                ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        char buffer[64];
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        ::iconv(handle_, nullptr, nullptr, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        offset = in.size();
        return true;
    }

private:
    iconv_t handle_;
};

} // namespace

const std::string& NameCodeSet() {
    return codeSet();
}

void SetNameCodeSet(std::string set) {
    codeSet() = std::move(set);
}

std::string NameToUtf8(const std::string& bytes) {
    Converter converter("UTF-8", codeSet().c_str());
    if (!converter.ok())
        return bytes;
    std::string text;
    std::size_t offset = 0;
    // Each failure skips one byte: with a UTF-8 set, the bytes 'a', 0xFF, 'b' give "a", then
    // U+FFFD, then "b".
    while (!converter.convert(bytes, offset, text)) {
        text += "\xEF\xBF\xBD"; // U+FFFD for the byte that is no character
        ++offset;
    }
    return text;
}

bool NameIsText(const std::string& bytes) {
    Converter converter("UTF-8", codeSet().c_str());
    std::string text;
    std::size_t offset = 0;
    return converter.ok() && converter.convert(bytes, offset, text);
}

std::optional<std::string> NameFromUtf8(const std::string& utf8) {
    Converter converter(codeSet().c_str(), "UTF-8");
    // Without a converter the text is returned unchanged; nullopt only means a character that the
    // set cannot hold.
    if (!converter.ok())
        return utf8;
    std::string bytes;
    std::size_t offset = 0;
    if (!converter.convert(utf8, offset, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace platform
