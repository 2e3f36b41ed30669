#include "ui/qt/field_names.h"

#include "platform/name_text.h"
#include "texts/message.h"

#include <QFile>
#include <QLineEdit>
#include <QVariant>

namespace field_names {
namespace {

const char* const BytesProperty = "nameBytes";
const char* const ShownProperty = "nameShown";

constexpr char16_t Replacement = 0xFFFD;

void remember(QLineEdit* field, const std::string& bytes, const QString& shown) {
    field->setProperty(BytesProperty, QByteArray::fromStdString(bytes));
    field->setProperty(ShownProperty, shown);
    field->setText(shown);
}

} // namespace

QString Shown(const std::string& bytes) {
    return QString::fromStdString(platform::NameToUtf8(bytes));
}

void SetBytes(QLineEdit* field, const std::string& bytes) {
    remember(field, bytes, Shown(bytes));
}

void SetPicked(QLineEdit* field, const QString& path) {
    // A name Qt could not read holds U+FFFD where its bytes were: those bytes are lost, and the
    // field is left to refuse it when used.
    if (path.contains(QChar(Replacement))) {
        field->setProperty(BytesProperty, QVariant());
        field->setText(path);
        return;
    }
    remember(field, QFile::encodeName(path).toStdString(), path);
}

Name FromText(const QString& text, const texts::TextColumn& texts) {
    // The text as the field shows it is UTF-8 already: the message takes it as it is.
    const auto refuse = [&](texts::NameRefusal why) {
        return Name{{},
                    QString::fromStdString(texts::Plain(texts::RefusalOfName(
                        texts, why, text.toStdString(), platform::NameCodeSet())))};
    };
    if (text.contains(QChar(Replacement)))
        return refuse(texts::NameRefusal::NotText);
    const std::optional<std::string> bytes = platform::NameFromUtf8(text.toStdString());
    if (!bytes)
        return refuse(texts::NameRefusal::NotInCodeSet);
    return Name{*bytes, {}};
}

Name Of(const QLineEdit* field, const texts::TextColumn& texts) {
    const QVariant bytes = field->property(BytesProperty);
    if (bytes.isValid() && field->property(ShownProperty).toString() == field->text())
        return Name{bytes.toByteArray().toStdString(), {}};
    return FromText(field->text(), texts);
}

} // namespace field_names
