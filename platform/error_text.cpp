/*
 * Adds a full stop to a non-empty message whose last byte sorts after '.'.
 */
#include "platform/error_text.h"

namespace platform {

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace platform
