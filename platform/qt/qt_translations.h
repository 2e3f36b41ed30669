#pragma once
// Qt's own words (the file dialog's "Open" and "Look in", the buttons of message boxes and
// dialogs) in the program's language, from Qt's installed translations.

#include <QString>

namespace platform {

// Uses Qt's translations for `language` ("zh_CN"), or none for English (empty). Open dialogs
// follow at once. False when no translation for that language is installed.
bool UseQtTranslations(const QString& language);

} // namespace platform
