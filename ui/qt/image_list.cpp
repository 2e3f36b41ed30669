#include "ui/qt/image_list.h"

ImageList::ImageList(const QString& strip, int size) {
    const QPixmap all(strip);
    for (int x = 0; x + size <= all.width(); x += size)
        images_.push_back(all.copy(x, 0, size, size));
}

QIcon GlyphIcon(const QString& glyph) {
    const QPixmap both(glyph);
    const int width = both.width() / 2;
    QIcon icon;
    icon.addPixmap(both.copy(0, 0, width, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(width, 0, width, both.height()), QIcon::Disabled);
    return icon;
}
