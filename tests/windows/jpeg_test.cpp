// The Windows build's libjpeg (cross-built from Debian's source) decodes the About box's
// photograph as the Linux build's libjpeg does: the same size and the same pixels as the Linux
// decode of the same file (photo-linux.ppm, written by djpeg at build time), and a damaged
// stream is reported, not fatal. Both files lie beside this program.

#include "win_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <string>
#include <vector>

namespace {

std::string besideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows top to bottom, 3 bytes a pixel
    int warnings = 0;
    bool failed = false;
};

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void ignoreMessage(j_common_ptr) {}

// libjpeg's way, as a window program decodes: RGB out, the library's defaults otherwise, its
// fatal errors caught.
Picture decode(const std::string& bytes) {
    // Outside the frame's locals that setjmp may leave stale.
    static Picture picture;
    picture = Picture{};
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leave;
    errors.base.output_message = ignoreMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        picture.failed = true;
        return picture;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = info.output_width;
    picture.height = info.output_height;
    picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.rgb.data() + std::size_t{info.output_scanline} * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    picture.warnings = static_cast<int>(errors.base.num_warnings);
    jpeg_destroy_decompress(&info);
    return picture;
}

// A binary PPM (P6, maxval 255), as djpeg writes it.
Picture readPpm(const std::string& bytes) {
    Picture picture;
    unsigned maxval = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %u %u %u%n", &picture.width, &picture.height, &maxval,
                    &consumed) != 3 ||
        maxval != 255) {
        picture.failed = true;
        return picture;
    }
    const std::size_t start = static_cast<std::size_t>(consumed) + 1; // one whitespace byte
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return picture;
}

std::string pixelAt(const Picture& picture, unsigned x, unsigned y) {
    const std::size_t at = (std::size_t{y} * picture.width + x) * 3;
    char text[32];
    std::snprintf(text, sizeof text, "(%u,%u,%u)", picture.rgb[at], picture.rgb[at + 1],
                  picture.rgb[at + 2]);
    return text;
}

class WinJpeg : public testing::Test {
protected:
    std::string photo = win_testing::ReadBytes(besideThisProgram("photo.jpg"));
    Picture linux_ = readPpm(win_testing::ReadBytes(besideThisProgram("photo-linux.ppm")));
};

TEST_F(WinJpeg, ThePhotographDecodesAsOnLinux) {
    ASSERT_FALSE(linux_.failed);
    ASSERT_EQ(linux_.rgb.size(), std::size_t{linux_.width} * linux_.height * 3);
    const Picture windows = decode(photo);
    ASSERT_FALSE(windows.failed);
    EXPECT_EQ(windows.warnings, 0);
    ASSERT_EQ(windows.width, linux_.width);
    ASSERT_EQ(windows.height, linux_.height);
    // Corners, the middle and a row near the bottom, named for a readable failure; then all.
    const unsigned w = windows.width, h = windows.height;
    for (const auto& [x, y] : {std::pair{0u, 0u},
                               {w - 1, 0u},
                               {0u, h - 1},
                               {w - 1, h - 1},
                               {w / 2, h / 2},
                               {w / 3, h - 5}})
        EXPECT_EQ(pixelAt(windows, x, y), pixelAt(linux_, x, y)) << "at " << x << "," << y;
    EXPECT_TRUE(windows.rgb == linux_.rgb) << "some pixels differ";
    // A picture, not a blank: the sky at the top is not the lake at the bottom.
    EXPECT_NE(pixelAt(windows, w / 2, 0), pixelAt(windows, w / 2, h - 1));
}

TEST_F(WinJpeg, ADamagedStreamIsReportedNotFatal) {
    struct Case {
        const char* what;
        std::string bytes;
        bool failed;   // libjpeg gave up (its error exit)
        bool warnings; // libjpeg padded what was missing
    };
    const Case cases[] = {
        {"cut short after its header", photo.substr(0, photo.size() / 2), false, true},
        {"its first bytes only", photo.substr(0, 2), true, false},
        {"not a JPEG", "P6 1 1 255\nabc", true, false},
        {"empty", "", true, false},
    };
    for (const Case& c : cases) {
        const Picture picture = decode(c.bytes);
        EXPECT_EQ(picture.failed, c.failed) << c.what;
        EXPECT_EQ(picture.warnings > 0, c.warnings) << c.what;
    }
}

} // namespace
