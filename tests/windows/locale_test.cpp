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
    const bool doubleByte = codePage == "936";
    EXPECT_EQ(platform::DoubleByteCodeSet(), doubleByte);

    // A trail byte that equals the backslash divides nothing under code page 936 only.
    const std::string path = "C:\\dir\\\xB1\x5C.avi";
    EXPECT_EQ(engine::ExtractFileName(path), doubleByte ? "\xB1\x5C.avi" : ".avi");
    EXPECT_EQ(platform::NameOf(path), doubleByte ? "\xB1\x5C.avi" : ".avi");
    EXPECT_EQ(platform::FolderOf(path), doubleByte ? "C:\\dir\\" : "C:\\dir\\\xB1\x5C");
    EXPECT_EQ(engine::ExtractFileExt(path), ".avi");
    EXPECT_EQ(engine::ChangeFileExt("C:\\\xB1\x5C", ".3h1"), "C:\\\xB1\x5C.3h1");
}

} // namespace
