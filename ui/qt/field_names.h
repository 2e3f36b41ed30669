#pragma once
// The path fields hold text; files are named by bytes. A name that arrived as bytes (the
// command line, a drop) is shown readably and used with its own bytes while the field shows it
// unchanged; a name that is typed, edited or picked is made into bytes of the system's
// character set, or refused with the reason when it cannot be.

#include "texts/texts.h"

#include <QString>
#include <optional>
#include <string>

class QLineEdit;

namespace field_names {

// Fills `field` with the name `bytes`, remembered for as long as the field shows it.
void SetBytes(QLineEdit* field, const std::string& bytes);
// Fills `field` with a path the file dialog or the folder chooser gave: Qt names files by UTF-8
// whatever the locale, so those bytes are the file's own.
void SetPicked(QLineEdit* field, const QString& path);

// The bytes of the name the field holds, or the message that says why there are none.
struct Name {
    std::string bytes;
    QString refusal; // empty when `bytes` names the file
};
Name Of(const QLineEdit* field, const texts::TextColumn& texts);

// The bytes of `text` in the system's character set; the refusal when it cannot be held.
Name FromText(const QString& text, const texts::TextColumn& texts);
// `bytes` as text to show; a byte that is no character shows as U+FFFD.
QString Shown(const std::string& bytes);

} // namespace field_names
