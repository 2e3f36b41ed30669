/*
 * Cuts square images from a strip and builds icons from them, adding the twice-size drawing where
 * one exists. For glyph icons, the left half of an image is the normal state and the right half
 * the disabled state.
 */
#include "ui/qt/image_list.h"

namespace {

QVector<QPixmap> cut(const QPixmap& all, int size) {
    QVector<QPixmap> images;
    // With size 16 and a strip 85 pixels wide, this gives five images and drops the 5-pixel
    // remainder; a size of 0 gives none.
    for (int x = 0; size > 0 && x + size <= all.width(); x += size)
        images.push_back(all.copy(x, 0, size, size));
    return images;
}

void addStates(QIcon& icon, const QPixmap& both) {
    if (both.isNull())
        return;
    // Halves by integer division, so the last column of an odd-width image belongs to neither
    // state.
    const int width = both.width() / 2;
    icon.addPixmap(both.copy(0, 0, width, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(width, 0, width, both.height()), QIcon::Disabled);
}

} // namespace

QString LargeImagePath(const QString& image) {
    QString large = image;
    return large.insert(large.lastIndexOf(QLatin1Char('.')), QStringLiteral("-32"));
}

ImageList::ImageList(const QString& strip, int size)
    : images_(cut(QPixmap(strip), size)), large_(cut(QPixmap(LargeImagePath(strip)), size * 2)) {}

QIcon ImageList::Icon(int index) const {
    QIcon icon(Image(index));
    // Indexes beyond the large images give the small image only; out of range, Image yields a null
    // pixmap.
    if (index < large_.size())
        icon.addPixmap(large_.at(index));
    return icon;
}

QIcon GlyphIcon(const QString& glyph) {
    QIcon icon;
    addStates(icon, QPixmap(glyph));
    addStates(icon, QPixmap(LargeImagePath(glyph)));
    return icon;
}
