#include "platform/recovery_math.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <cstdlib>
#include <cstring>

// MD5 from the system's CNG; the field and CRC32 are in platform/recovery_math.cpp. The hash
// object goes through BCryptCreateHash and BCryptHashData, which Windows 7 has (BCryptHash, in
// one call, and the pseudo-handles of the algorithms come with Windows 10).
namespace platform {
namespace {

static_assert(sizeof(BCRYPT_HASH_HANDLE) <= 128);

// One provider for the process: opening it is slow, and hash objects may be made from it on any
// thread. A failure here means a system without its MD5, or no memory: nothing to go on with.
BCRYPT_ALG_HANDLE md5Provider() {
    static const BCRYPT_ALG_HANDLE shared = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
            std::abort();
        return opened;
    }();
    return shared;
}

// The object's memory is the system's (a null buffer, since Windows 7).
BCRYPT_HASH_HANDLE newHash() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(md5Provider(), &hash, nullptr, 0, nullptr, 0, 0)))
        std::abort();
    return hash;
}

BCRYPT_HASH_HANDLE hashIn(const unsigned char* state) {
    BCRYPT_HASH_HANDLE hash;
    std::memcpy(&hash, state, sizeof hash);
    return hash;
}

void keep(unsigned char* state, BCRYPT_HASH_HANDLE hash) {
    std::memcpy(state, &hash, sizeof hash);
}

BCRYPT_HASH_HANDLE duplicate(BCRYPT_HASH_HANDLE hash) {
    BCRYPT_HASH_HANDLE copy = nullptr;
    if (!BCRYPT_SUCCESS(BCryptDuplicateHash(hash, &copy, nullptr, 0, 0)))
        std::abort();
    return copy;
}

} // namespace

Md5::Md5() : state_{} {
    keep(state_, newHash());
}

Md5::~Md5() {
    BCryptDestroyHash(hashIn(state_));
}

Md5::Md5(const Md5& other) : state_{} {
    keep(state_, duplicate(hashIn(other.state_)));
}

Md5& Md5::operator=(const Md5& other) {
    if (this != &other) {
        const BCRYPT_HASH_HANDLE copy = duplicate(hashIn(other.state_));
        BCryptDestroyHash(hashIn(state_));
        keep(state_, copy);
    }
    return *this;
}

void Md5::add(const void* data, std::size_t size) {
    // BCryptHashData takes a ULONG count and a writable pointer it only reads.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        const auto now = static_cast<ULONG>(size < ULONG_MAX ? size : ULONG_MAX);
        if (!BCRYPT_SUCCESS(BCryptHashData(hashIn(state_), bytes, now, 0)))
            std::abort();
        bytes += now;
        size -= now;
    }
}

Md5Digest Md5::finish() {
    Md5Digest digest;
    const BCRYPT_HASH_HANDLE hash = hashIn(state_);
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0)))
        std::abort();
    // A finished object takes no more data (reusable ones come with Windows 8): a new one.
    BCryptDestroyHash(hash);
    keep(state_, newHash());
    return digest;
}

} // namespace platform
