/*
 * Checks how PathRules divides a path into folder, name and extension, and how piece names are
 * built on that. There are three delimiter sets: Windows, POSIX, and Windows or POSIX with the
 * code page 936 double-byte rule. Each table pairs an input with its expected result. Each loop
 * streams the input path into the failure message, so a failing row names itself. The piece-naming
 * checks come last because they depend on the same extension rules.
 */
#include "engine/path_rules.h"
#include "engine/piece_naming.h"

#include <gtest/gtest.h>

namespace {

using engine::ChangeFileExt;
using engine::ExtractFileExt;
using engine::ExtractFileName;
using engine::PathRules;

struct ExtCase {
    const char* path;
    const char* extension;
};

struct ChangeCase {
    const char* path;
    const char* newExtension;
    const char* result;
};

struct NameCase {
    const char* path;
    const char* name;
};

// Under windows() the backslash and colon divide but the forward slash does not, which is why
// "C:/my.dir/README" has the extension ".dir/README" and the name "/a/b". The extension runs from
// the last dot after the last delimiter, so "file." gives "." and a name with no dot gives "".
TEST(PathRules, WindowsDelimiters) {
    const PathRules rules = PathRules::windows();
    const ExtCase extensions[] = {
        {"a.tar.gz", ".gz"},
        {"C:\\my.dir\\README", ""},
        {"movie.avi.3h12", ".3h12"},
        {"file.", "."},
        {"C:/my.dir/README", ".dir/README"},
        {"D:x.y", ".y"},
        {"D:.y\\z", ""},
        {"", ""},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(ExtractFileExt(c.path, rules), c.extension) << c.path;

    // ChangeFileExt replaces the last extension, or appends when there is none, so "movie.avi"
    // with ".3h1" becomes "movie.3h1". An empty new extension strips the old one, leaving "file."
    // from "file..3h0".
    const ChangeCase changes[] = {
        {"C:\\data\\README.3h0", "", "C:\\data\\README"},
        {"a.tar.gz.3h0", "", "a.tar.gz"},
        {"file..3h0", "", "file."},
        {"S.3h9", ".3h10", "S.3h10"},
        {"C:\\my.dir\\README", ".3h0", "C:\\my.dir\\README.3h0"},
        {"movie.avi", ".3h1", "movie.3h1"},
        {"C:/my.dir/README", ".3h0", "C:/my.3h0"},
        {"E:", ".x", "E:.x"},
    };
    for (const auto& c : changes)
        EXPECT_EQ(ChangeFileExt(c.path, c.newExtension, rules), c.result) << c.path;

    // A path ending in a delimiter, such as "E:\\", has an empty name.
    const NameCase names[] = {
        {"D:\\video\\movie.avi.3h0", "movie.avi.3h0"},
        {"E:\\", ""},
        {"C:name.txt", "name.txt"},
        {"plain", "plain"},
        {"C:/a/b", "/a/b"},
    };
    for (const auto& c : names)
        EXPECT_EQ(ExtractFileName(c.path, rules), c.name) << c.path;
}

// Under posix() only the slash divides; the colon and the backslash are ordinary bytes, and a
// leading dot as in ".hidden" still starts an extension.
TEST(PathRules, PosixDelimiters) {
    const PathRules rules = PathRules::posix();
    const ExtCase extensions[] = {
        {"/home/u/my.dir/README", ""},
        {"/a/b.c", ".c"},
        {"C:\\my.dir\\README", ".dir\\README"},
        {"a:b.c", ".c"},
        {"/x/.hidden", ".hidden"},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(ExtractFileExt(c.path, rules), c.extension) << c.path;

    const ChangeCase changes[] = {
        {"/v/movie.avi.3h0", "", "/v/movie.avi"},
        {"/my.dir/README", ".3h0", "/my.dir/README.3h0"},
        {"C:\\my.dir\\README", ".3h1", "C:\\my.3h1"},
    };
    for (const auto& c : changes)
        EXPECT_EQ(ChangeFileExt(c.path, c.newExtension, rules), c.result) << c.path;

    const NameCase names[] = {
        {"/x/y/z.3h0", "z.3h0"},
        {"C:\\dir\\f", "C:\\dir\\f"},
        {"/top/", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(ExtractFileName(c.path, rules), c.name) << c.path;
}

// In code page 936 a backslash can be the second byte of a character; it divides nothing.
TEST(PathRules, DoubleByteTrailBytesAreNeverDelimiters) {
    // The flag turns on the lead/trail pairing; windows(false) looks at each byte alone.
    const PathRules gbk = PathRules::windows(true);
    const PathRules singleByte = PathRules::windows(false);
    const std::string trailBackslash = "C:\\d\\\x81\\file.txt"; // 0x81 0x5C is one character

    // With pairing on, 0x81 takes the backslash after it as its trail byte, so the name starts at
    // the backslash before 0x81.
    EXPECT_EQ(ExtractFileName(trailBackslash, gbk), "\x81\\file.txt");
    EXPECT_EQ(ExtractFileName(trailBackslash, singleByte), "file.txt");

    const std::string extensionEndsInTrail = "C:\\a.b\xB1\\";
    // 0xB1 pairs with the final backslash, so the name ends in no delimiter and the extension runs
    // to the end; read byte by byte, the name is empty.
    EXPECT_EQ(ExtractFileExt(extensionEndsInTrail, gbk), ".b\xB1\\");
    EXPECT_EQ(ExtractFileExt(extensionEndsInTrail, singleByte), "");

    // Two lead-class bytes pair up with each other, so the backslash after them is real.
    const std::string evenRun = "C:\\x\x81\x81\\name";
    // 0x81 0x81 make one character, so the backslash after them has no lead byte left to join and
    // divides.
    EXPECT_EQ(ExtractFileName(evenRun, gbk), "name");
    // In this path 0x81 and 0xB1 each swallow the backslash after them. The real delimiters are
    // the backslash after "C:" and the one after "dir", so the last name is "\xB1\\" with no dot,
    // and ".3h0" is appended.
    EXPECT_EQ(ChangeFileExt("C:\\\x81\\.dir\\\xB1\\", ".3h0", gbk), "C:\\\x81\\.dir\\\xB1\\.3h0");
}

// Only bytes from 0x40 up can follow a lead byte; the full stop, the colon and the slash lie
// below, so they divide even after an odd run of lead-class bytes (a UTF-8 name read as GBK).
TEST(PathRules, BytesBelowTheTrailRangeAlwaysDivide) {
    // The third lead-class byte has no partner inside the run, so it would take the next byte as
    // its trail; the full stop, slash and colon after it are below 0x40 and divide anyway.
    const std::string odd = "\xE4\xB8\xAD"; // 中 in UTF-8: three lead-class bytes
    const PathRules gbkPosix = PathRules::posix(true);
    const PathRules gbkWindows = PathRules::windows(true);
    EXPECT_EQ(ExtractFileExt(odd + ".3h0", gbkPosix), ".3h0");
    EXPECT_EQ(engine::NextPiecePath(odd + ".3h0", 1, gbkPosix), odd + ".3h1");
    EXPECT_EQ(engine::SourcePathOf("/d/" + odd + ".3h0", gbkPosix), "/d/" + odd);
    EXPECT_EQ(ExtractFileName("/d/" + odd + "/" + odd, gbkPosix), odd);
    EXPECT_EQ(ExtractFileName("C:" + odd + ":name", gbkWindows), "name");
    // A lead-class byte before a real trail byte still joins with it.
    EXPECT_EQ(ExtractFileName("C:\\d\\\xE4\\x", gbkWindows), "\xE4\\x");
}

// PiecePath appends ".3h<n>" to the whole source name and keeps its extension. NextPiecePath
// replaces the last extension, and SourcePathOf strips it, which recovers "a.tar.gz" from
// "a.tar.gz.3h0".
TEST(PieceNaming, NamesNumbersAndRecoversTheSource) {
    const PathRules win = PathRules::windows();
    EXPECT_EQ(engine::PiecePath("D:\\video\\movie.avi", 0), "D:\\video\\movie.avi.3h0");
    EXPECT_EQ(engine::PiecePath("C:\\data\\README", 0), "C:\\data\\README.3h0");
    EXPECT_EQ(engine::PiecePath("file.", 0), "file..3h0");
    EXPECT_EQ(engine::PiecePath("C:/my.dir/README", 10), "C:/my.dir/README.3h10");
    EXPECT_EQ(engine::NextPiecePath("S.3h9", 10, win), "S.3h10");
    // A name already carrying the asked number comes back unchanged.
    EXPECT_EQ(engine::NextPiecePath("x.3h1", 1, win), "x.3h1");
    EXPECT_EQ(engine::NextPiecePath("movie.avi", 1, win), "movie.3h1");
    EXPECT_EQ(engine::SourcePathOf("D:\\video\\movie.avi.3h0", win), "D:\\video\\movie.avi");
    EXPECT_EQ(engine::SourcePathOf("file..3h0", win), "file.");
    EXPECT_EQ(engine::SourcePathOf("/v/a.tar.gz.3h0", PathRules::posix()), "/v/a.tar.gz");
}

} // namespace
