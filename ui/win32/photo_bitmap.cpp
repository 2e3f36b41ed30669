#include "ui/win32/photo_bitmap.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <utility>
#include <vector>

namespace win32_ui {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leaveDecoding(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void ignoreMessage(j_common_ptr) {}

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // rows top to bottom, 3 bytes a pixel
};

// libjpeg's fatal errors leave through longjmp: nothing with a destructor may live in this
// frame between setjmp and the jump, so the result is filled through a pointer.
bool decodeRgb(std::string_view jpeg, Rgb* out) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveDecoding;
    errors.base.output_message = ignoreMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->pixels.resize(std::size_t{info.output_width} * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            out->pixels.data() + std::size_t{info.output_scanline} * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const bool clean = errors.base.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

} // namespace

PhotoBitmap::~PhotoBitmap() {
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

PhotoBitmap::PhotoBitmap(PhotoBitmap&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, nullptr)), width_(other.width_), height_(other.height_) {
}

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
    if (jpeg.empty())
        return {};
    Rgb rgb;
    if (!decodeRgb(jpeg, &rgb) || rgb.width <= 0 || rgb.height <= 0)
        return {};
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
    if (!found)
        return {};
    HGLOBAL loaded = ::LoadResource(program, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return {static_cast<const char*>(bytes), ::SizeofResource(program, found)};
}

} // namespace win32_ui
