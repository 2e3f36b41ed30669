#include "cli/locale_text.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace cli {

namespace {

bool isUtf8(const char* codeSet) {
    return std::strcmp(codeSet, "UTF-8") == 0 || std::strcmp(codeSet, "utf8") == 0;
}

class Converter {
public:
    explicit Converter(const char* to) : handle_(::iconv_open(to, "UTF-8")) {}
    ~Converter() {
        if (ok())
            ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // False when some character has no form in the target set or the input is not UTF-8.
    bool convert(const std::string& from, std::string& to) {
        char* in = const_cast<char*>(from.data());
        std::size_t inLeft = from.size();
        // Room for the common case; grown when a character set needs more bytes per character.
        to.assign(from.size() * 2 + 16, '\0');
        std::size_t used = 0;
        for (bool flushing = false;;) {
            char* out = to.data() + used;
            std::size_t outLeft = to.size() - used;
            const std::size_t done = flushing ? ::iconv(handle_, nullptr, nullptr, &out, &outLeft)
                                              : ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            used = to.size() - outLeft;
            if (done != static_cast<std::size_t>(-1)) {
                if (flushing)
                    break;
                flushing = true; // a stateful set may still owe its closing shift sequence
                continue;
            }
            if (errno != E2BIG)
                return false;
            to.resize(to.size() * 2);
        }
        to.resize(used);
        return true;
    }

private:
    iconv_t handle_;
};

} // namespace

std::string ToLocaleCharset(const std::string& utf8) {
    const char* codeSet = ::nl_langinfo(CODESET);
    if (codeSet == nullptr || *codeSet == '\0' || isUtf8(codeSet))
        return utf8;
    Converter converter(codeSet);
    std::string converted;
    if (!converter.ok() || !converter.convert(utf8, converted))
        return utf8;
    return converted;
}

} // namespace cli
