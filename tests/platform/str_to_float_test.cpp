/*
 * Checks the decimal reader against accepted texts and their values, texts it must refuse with
 * EConvertError, the exact wording of a refusal, and its use of the regional decimal separator.
 * The separator is process-wide state, so the fixture sets it to "." around every test.
 */
#include "platform/locale_facts.h"
#include "platform/str_to_float.h"

#include <gtest/gtest.h>

namespace {

using platform::EConvertError;
using platform::StrToFloat;

class StrToFloatTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDecimalSeparator("."); }
    // Restoring "." afterwards keeps the comma set by FollowsTheRegionalSeparator from reaching
    // later tests in the same run.
    void TearDown() override { platform::SetDecimalSeparator("."); }
};

TEST_F(StrToFloatTest, AcceptsTheGrammar) {
    const struct {
        const char* text;
        long double value;
    } cases[] = {
        {"1.5", 1.5L},
        {"0.001", 0.001L},
        {"  12  ", 12.0L},
        {"1e3", 1000.0L},
        {"1953124", 1953124.0L},
        {".", 0.0L},
        {"+.", 0.0L},
        {"-.", -0.0L},
        {"1.", 1.0L},
        {".5", 0.5L},
        {"+7", 7.0L},
        {"-2.5e-1", -0.25L},
        {"1e", 1.0L},
        {"1E+", 1.0L},
        {"2e-", 2.0L},
        {"007", 7.0L},
        {"1e500", 1e500L},
        {"1e-4999", 0.0L},
        {"0e499", 0.0L},
        {"   .25e1 ", 2.5L},
    };
    // A lone separator, a sign with no digits, or an exponent with no digits reads as zero or as
    // the digits before it; spaces around the number are allowed, though tabs are refused.
    for (const auto& c : cases)
        EXPECT_EQ(StrToFloat(c.text), c.value) << "text: '" << c.text << "'";
}

TEST_F(StrToFloatTest, RefusesEverythingElse) {
    const char* cases[] = {
        "",     " ",   "-",     "+",     "12KB",   "1,5",     "\t12",   "12\t",
        "1..5", "- 1", "e5",    "+e5",   "1e5000", "1e-5000", "1e4999", "1.5.",
        "1 2",  "++1", "1e+-1", "1,000", "0x10",   "inf",     "nan",    "1e5 x",
    };
    // Exponents are bounded: 1e500 is read but 1e4999 and 1e5000 are refused, and 1e-4999 reads as
    // 0 while 1e-5000 is refused.
    for (const char* text : cases)
        EXPECT_THROW(StrToFloat(text), EConvertError) << "text: '" << text << "'";
}

TEST_F(StrToFloatTest, MessageQuotesTheTextAsTyped) {
    const char* cases[] = {"12KB", "  ", " 1,5 "};
    for (const char* text : cases) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST_F(StrToFloatTest, FollowsTheRegionalSeparator) {
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(StrToFloat("1,5"), 1.5L);
    EXPECT_EQ(StrToFloat(","), 0.0L);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

} // namespace
