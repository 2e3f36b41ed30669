/*
 * Maps a language to its help document and toolkit translation code; both sets are built once, and
 * every language but Chinese gets English's.
 */
#include "ui/language_facts.h"

namespace window_rules {

const LanguageFacts& FactsOf(texts::Language language) {
    static const LanguageFacts english{texts::Language::English, texts::English(), "ReadmeEN.htm",
                                       ""};
    static const LanguageFacts chinese{texts::Language::Chinese, texts::Chinese(), "ReadmeCN.htm",
                                       "zh_CN"};
    return language == texts::Language::Chinese ? chinese : english;
}

} // namespace window_rules
