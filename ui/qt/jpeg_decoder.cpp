/*
 * Adapts window_rules::DecodeJpeg to Qt. A failed decode returns the default result, Damaged with
 * a null image; a success copies the packed RGB rows into an RGB888 QImage.
 */
#include "ui/qt/jpeg_decoder.h"

#include "ui/jpeg_image.h"

#include <cstring>

DecodedJpeg DecodeJpeg(const QByteArray& bytes) {
    const std::optional<window_rules::RgbImage> decoded = window_rules::DecodeJpeg(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!decoded)
        return {};
    DecodedJpeg result;
    result.outcome = JpegOutcome::Decoded;
    result.image = QImage(decoded->width, decoded->height, QImage::Format_RGB888);
    // Row by row: a QImage's rows are padded to four bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(decoded->width) * 3;
    for (int y = 0; y < decoded->height; ++y)
        std::memcpy(result.image.scanLine(y), decoded->pixels.data() + rowBytes * y, rowBytes);
    return result;
}
