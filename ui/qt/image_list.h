#pragma once
// Square images cut from one strip, addressed by index (the menu's images).

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVector>

class ImageList {
public:
    ImageList(const QString& strip, int size);
    int Count() const { return static_cast<int>(images_.size()); }
    QPixmap Image(int index) const { return images_.value(index); }
    QIcon Icon(int index) const { return QIcon(Image(index)); }

private:
    QVector<QPixmap> images_;
};

// A speed-button glyph: normal and disabled states side by side in one image.
QIcon GlyphIcon(const QString& glyph);
