/*
 * Sets the process locale from the environment, then records the locale's decimal separator and
 * whether its character set belongs to the GBK, GB2312, GB18030, EUC-CN or CP936 family.
 */
#include "platform/locale_facts.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <langinfo.h>

namespace platform {
namespace {

bool isCodePage936Family(std::string codeSet) {
    std::transform(codeSet.begin(), codeSet.end(), codeSet.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Case and hyphens are ignored, so "gb-2312" and "euc-cn" also match.
    codeSet.erase(std::remove(codeSet.begin(), codeSet.end(), '-'), codeSet.end());
    return codeSet == "GBK" || codeSet == "GB2312" || codeSet == "GB18030" || codeSet == "EUCCN" ||
           codeSet == "CP936";
}

} // namespace

void ReadLocaleFacts() {
    std::setlocale(LC_ALL, "");
    const char* point = std::localeconv()->decimal_point;
    // An empty or missing separator falls back to ".".
    SetDecimalSeparator((point && *point) ? point : ".");
    SetDoubleByteCodeSet(isCodePage936Family(nl_langinfo(CODESET)));
}

} // namespace platform
