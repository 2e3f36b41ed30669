#pragma once
// Square images cut from one strip, addressed by index (the menu's images); each also cut from
// the strip drawn at twice the size (NAME-32.png beside NAME.png), which an icon takes from
// 120 dpi up (a device pixel ratio of 1.25 asks 20 pixels of a 16-pixel icon).

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVector>

class ImageList {
public:
    ImageList(const QString& strip, int size);
    int Count() const { return static_cast<int>(images_.size()); }
    QPixmap Image(int index) const { return images_.value(index); }
    QIcon Icon(int index) const;

private:
    QVector<QPixmap> images_, large_;
};

// The larger drawing of an image: ":/images/glyph-cut.png" -> ":/images/glyph-cut-32.png".
QString LargeImagePath(const QString& image);

// A speed-button glyph: normal and disabled states side by side in one image, at 16 pixels and
// at 32.
QIcon GlyphIcon(const QString& glyph);
