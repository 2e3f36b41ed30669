#include "platform/recovery_math.h"

#include <cstdlib>

// This build carries no field arithmetic: the engine refuses recovery files before it would
// reach any of these.
namespace platform {

bool RecoveryMathAvailable() {
    return false;
}

std::uint16_t FieldMultiply(std::uint16_t, std::uint16_t) {
    std::abort();
}
std::uint16_t FieldDivide(std::uint16_t, std::uint16_t) {
    std::abort();
}
std::uint16_t FieldPower2(std::uint32_t) {
    std::abort();
}
void FieldMultiplyAdd(std::uint16_t, const void*, void*, std::size_t) {
    std::abort();
}
Md5::Md5() : state_{} {}
void Md5::add(const void*, std::size_t) {
    std::abort();
}
Md5Digest Md5::finish() {
    std::abort();
}
Md5Digest Md5Of(const void*, std::size_t) {
    std::abort();
}
std::uint32_t Crc32(std::uint32_t, const void*, std::size_t) {
    std::abort();
}

} // namespace platform
