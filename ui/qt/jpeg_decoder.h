#pragma once
// JPEG decoding through libjpeg itself. libjpeg's fatal errors become an outcome, so a damaged
// picture costs a blank image, not the program.

#include <QByteArray>
#include <QImage>

enum class JpegOutcome { Decoded, Damaged };

struct DecodedJpeg {
    JpegOutcome outcome = JpegOutcome::Damaged;
    QImage image; // RGB, null unless decoded
};

DecodedJpeg DecodeJpeg(const QByteArray& bytes);
