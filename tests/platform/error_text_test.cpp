/*
 * Checks that ErrorBoxText adds a full stop only when the last byte sorts after '.': '!' and '-'
 * sort before it and get nothing, a digit, a letter and the last byte of a multibyte character get
 * one, and an empty message stays empty.
 */
#include "platform/error_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"'12KB' is not a valid floating point value",
         "'12KB' is not a valid floating point value."},
        {"Ends already.", "Ends already."},
        {"Bang!", "Bang!"},
        {"dash-", "dash-"},
        {"digit 9", "digit 9."},
        {"\xe4\xb8\xad", "\xe4\xb8\xad."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ErrorBoxText(c.message), c.shown);
}

} // namespace
