/*
 * Keeps at most one of Qt's own translators installed, replacing it when the language changes; the
 * two statics remember what is in place between calls.
 */
#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace platform {

bool UseQtTranslations(const QString& language) {
    static std::unique_ptr<QTranslator> installed;
    static QString installedLanguage;
    // Nothing to do when that language's translator is already in; a language whose load failed
    // earlier has no translator, so the next call with it tries again.
    if (language == installedLanguage && (installed || language.isEmpty()))
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    installedLanguage = language;
    if (language.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the widgets' and dialogs' words.
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace platform
