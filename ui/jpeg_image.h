#pragma once
// JPEG decoding through libjpeg itself, for every window: the picture as RGB rows, which each
// window makes its own image of. libjpeg's fatal errors and its warnings (a stream cut short is
// padded with grey) become no picture, so a damaged one costs a blank image, not the program.

#include <optional>
#include <string_view>
#include <vector>

namespace window_rules {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // rows top to bottom, red, green and blue a pixel
};

std::optional<RgbImage> DecodeJpeg(std::string_view jpeg);

} // namespace window_rules
