#pragma once

#include <string>

namespace platform {

// The error box's wording of an exception message: a "." is added when the last character
// sorts after "." (so "!" or "." endings stay as they are).
std::string ErrorBoxText(const std::string& message);

} // namespace platform
