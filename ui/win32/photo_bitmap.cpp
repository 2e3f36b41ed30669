/*
 * Wraps a DIB section that the destructor and move assignment delete; a move leaves the source
 * without a bitmap. DecodeJpeg turns the decoder's packed RGB rows into such a bitmap, and
 * ProgramData reads an RCDATA resource of the program.
 */
#include "ui/win32/photo_bitmap.h"

#include "ui/jpeg_image.h"

#include <utility>

namespace win32_ui {

PhotoBitmap::~PhotoBitmap() {
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

PhotoBitmap::PhotoBitmap(PhotoBitmap&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, nullptr)), width_(other.width_), height_(other.height_) {
}

// A self-move keeps its bitmap; otherwise the held bitmap is deleted before the other's is taken.
PhotoBitmap& PhotoBitmap::operator=(PhotoBitmap&& other) noexcept {
    if (this != &other) {
        if (bitmap_)
            ::DeleteObject(bitmap_);
        bitmap_ = std::exchange(other.bitmap_, nullptr);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

PhotoBitmap DecodeJpeg(std::string_view jpeg) {
    const std::optional<window_rules::RgbImage> decoded = window_rules::DecodeJpeg(jpeg);
    // A picture the decoder refuses gives an empty PhotoBitmap, which converts to false.
    if (!decoded)
        return {};
    const window_rules::RgbImage& rgb = *decoded;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = rgb.width;
    format.bmiHeader.biHeight = -rgb.height; // top-down, as libjpeg gives the rows
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return {};
    auto* pixel = static_cast<unsigned char*>(bits);
    // Three bytes in, four out: a pixel of red 10, green 20, blue 30 is written as 30, 20, 10, 0.
    for (std::size_t at = 0; at < rgb.pixels.size(); at += 3, pixel += 4) {
        pixel[0] = rgb.pixels[at + 2]; // blue, green, red, unused: the DIB's order
        pixel[1] = rgb.pixels[at + 1];
        pixel[2] = rgb.pixels[at];
        pixel[3] = 0;
    }
    return PhotoBitmap(bitmap, rgb.width, rgb.height);
}

std::string_view ProgramData(int id) {
    HMODULE program = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    // Each failed step, whether finding, loading or locking, gives an empty view.
    if (!found)
        return {};
    HGLOBAL loaded = ::LoadResource(program, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return {static_cast<const char*>(bytes), ::SizeofResource(program, found)};
}

} // namespace win32_ui
