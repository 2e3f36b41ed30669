#include "platform/recovery_math.h"

#include <nettle/md5.h>

// MD5 from nettle; the field and CRC32 are in platform/recovery_math.cpp.
namespace platform {
namespace {

static_assert(sizeof(md5_ctx) <= 128);

md5_ctx* md5Of(unsigned char* state) {
    return reinterpret_cast<md5_ctx*>(state);
}

} // namespace

Md5::Md5() {
    md5_init(md5Of(state_));
}

// nettle's state is plain data: a copy of the bytes is a copy of the hash.
Md5::~Md5() = default;
Md5::Md5(const Md5&) = default;
Md5& Md5::operator=(const Md5&) = default;

void Md5::add(const void* data, std::size_t size) {
    md5_update(md5Of(state_), size, static_cast<const std::uint8_t*>(data));
}

Md5Digest Md5::finish() {
    Md5Digest digest;
    md5_digest(md5Of(state_), digest.size(), digest.data());
    return digest;
}

} // namespace platform
