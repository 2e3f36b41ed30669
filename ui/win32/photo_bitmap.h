#pragma once
// The About box's photograph: a JPEG decoded with libjpeg into a bitmap the window draws. A
// damaged picture is an outcome (no bitmap), never the end of the program.

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace win32_ui {

// A 32-bit top-down DIB section, deleted with its owner.
class PhotoBitmap {
public:
    PhotoBitmap() = default;
    PhotoBitmap(HBITMAP bitmap, int width, int height)
        : bitmap_(bitmap), width_(width), height_(height) {}
    ~PhotoBitmap();
    PhotoBitmap(PhotoBitmap&& other) noexcept;
    PhotoBitmap& operator=(PhotoBitmap&& other) noexcept;
    PhotoBitmap(const PhotoBitmap&) = delete;
    PhotoBitmap& operator=(const PhotoBitmap&) = delete;

    HBITMAP get() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    explicit operator bool() const { return bitmap_ != nullptr; }

private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The picture of `jpeg`, or an empty bitmap when libjpeg cannot decode it or warns on the way
// (a stream cut short is padded with grey: counted as damaged).
PhotoBitmap DecodeJpeg(std::string_view jpeg);

// The bytes of this program's RCDATA resource `id` (empty when it has none); they live as long
// as the program.
std::string_view ProgramData(int id);

} // namespace win32_ui
