#include "platform/locale_facts.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <langinfo.h>
#include <utility>

namespace platform {
namespace {

struct LocaleFacts {
    std::string decimalSeparator = ".";
    bool doubleByte = false;
};

LocaleFacts& facts() {
    static LocaleFacts f;
    return f;
}

bool isCodePage936Family(std::string codeSet) {
    std::transform(codeSet.begin(), codeSet.end(), codeSet.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    codeSet.erase(std::remove(codeSet.begin(), codeSet.end(), '-'), codeSet.end());
    return codeSet == "GBK" || codeSet == "GB2312" || codeSet == "GB18030" || codeSet == "EUCCN" ||
           codeSet == "CP936";
}

} // namespace

void ReadLocaleFacts() {
    std::setlocale(LC_ALL, "");
    const char* point = std::localeconv()->decimal_point;
    facts().decimalSeparator = (point && *point) ? point : ".";
    facts().doubleByte = isCodePage936Family(nl_langinfo(CODESET));
}

const std::string& DecimalSeparator() {
    return facts().decimalSeparator;
}
void SetDecimalSeparator(std::string separator) {
    facts().decimalSeparator = std::move(separator);
}
bool DoubleByteCodeSet() {
    return facts().doubleByte;
}
void SetDoubleByteCodeSet(bool doubleByte) {
    facts().doubleByte = doubleByte;
}

} // namespace platform
