// The locale facts as the system gives them. Each run names what its locale must give
// (KERBOLO_EXPECTED_ACP, KERBOLO_EXPECTED_DECIMAL), so a run whose locale was not set up fails.

#include "engine/path_rules.h"
#include "platform/file_functions.h"
#include "platform/locale_facts.h"
#include "platform/str_to_float.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string expected(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(LocaleFacts, FollowTheSystemsCodePageAndSeparator) {
    const std::string codePage = expected("KERBOLO_EXPECTED_ACP");
    const std::string separator = expected("KERBOLO_EXPECTED_DECIMAL");
    ASSERT_FALSE(codePage.empty() || separator.empty()) << "set by the test run";
    platform::ReadLocaleFacts();
    EXPECT_EQ(std::to_string(::GetACP()), codePage);
    EXPECT_EQ(platform::DecimalSeparator(), separator);
    EXPECT_EQ(platform::StrToFloat(" 1" + separator + "5 "), 1.5L);
    // Names are UTF-8 in every code page: no double-byte rule divides them.
    EXPECT_FALSE(platform::DoubleByteCodeSet());

    // 盶, whose trail byte in code page 936 (0xB1 0x5C) equals the backslash, is one character
    // of a name in either code page.
    const std::string path = "C:\\dir\\\xE7\x9B\xB6.avi";
    EXPECT_EQ(engine::ExtractFileName(path), "\xE7\x9B\xB6.avi");
    EXPECT_EQ(platform::NameOf(path), "\xE7\x9B\xB6.avi");
    EXPECT_EQ(platform::FolderOf(path), "C:\\dir\\");
    EXPECT_EQ(engine::ExtractFileExt(path), ".avi");
    EXPECT_EQ(engine::ChangeFileExt("C:\\\xE7\x9B\xB6", ".3h1"), "C:\\\xE7\x9B\xB6.3h1");
}

} // namespace
