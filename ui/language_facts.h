#pragma once
// What each language of the interface brings besides its column of texts: the help document
// that F1 opens and the code of the toolkit's own translations (its dialogs' buttons).

#include "texts/texts.h"

namespace window_rules {

struct LanguageFacts {
    texts::Language language;
    const texts::TextColumn& column;
    const char* helpDocument;
    const char* toolkitTranslation; // empty: the toolkit's own English
};

const LanguageFacts& FactsOf(texts::Language language);

} // namespace window_rules
