/*
 * Hashes a set's bytes with XXH3-128 as they stream past. A queue of expected stretches cuts the
 * stream into pieces. Each piece is hashed in one call when it lies whole in the buffer, and
 * through a streaming state otherwise. A second state takes every expected byte as the whole file.
 * expect() or expectContiguous() must come before the bytes they describe.
 */
#include "engine/set_digest.h"

#include <xxhash.h>
#if (defined(__x86_64__) || defined(__i386__)) && !defined(XXH_INLINE_ALL)
// The library's own choice of the widest vector unit the processor has (AVX2, AVX-512).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>

namespace engine {
namespace {

struct StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using State = std::unique_ptr<XXH3_state_t, StateDeleter>;

Hash128 digestOf(XXH3_state_t* state) {
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    return {hash.high64, hash.low64};
}

} // namespace

struct SetDigest::States {
    State piece{XXH3_createState()};
    State whole{XXH3_createState()};
};

SetDigest::SetDigest() : states_(std::make_unique<States>()) {
    XXH3_128bits_reset(states_->piece.get());
    XXH3_128bits_reset(states_->whole.get());
}

SetDigest::~SetDigest() = default;

void SetDigest::expectContiguous(std::int64_t pieceLength, std::int64_t count,
                                 std::int64_t totalLength) {
    if (count <= 0)
        return;
    // Only a first stretch of one piece makes the whole-file state serve as the piece's state:
    // count 1 of 500 bytes feeds one stream, not two.
    wholeIsPiece_ = count == 1 && expected_.empty() && pieces_.empty();
    expected_.push_back({totalLength, pieceLength});
}

void SetDigest::expect(std::int64_t length) {
    expected_.push_back({length, length});
    if (length == 0) // an empty piece has its hash too
        bytesRead(nullptr, 0);
}

void SetDigest::bytesRead(const char* data, std::int64_t size) {
    XXH3_state_t* piece = states_->piece.get();
    const char* const start = data;
    while (!expected_.empty()) {
        const Stretch& stretch = expected_.front();
        // The step is bounded by the buffer, the stretch and the piece. With pieces of 100, 30
        // already done and 250 bytes in hand, part is 70, which closes that piece.
        const std::int64_t part =
            std::min({size, stretch.length - doneInStretch_, stretch.pieceLength - doneInPiece_});
        const auto bytes = static_cast<std::size_t>(part);
        // A whole piece in hand (small pieces, many to a read-ahead buffer) is hashed in one
        // call, not through the stream; the whole file takes the buffer at once, below.
        const bool inOneCall = !wholeIsPiece_ && doneInPiece_ == 0 && part == stretch.pieceLength;
        XXH128_hash_t hash{};
        if (wholeIsPiece_)
            XXH3_128bits_update(states_->whole.get(), data, bytes);
        else if (inOneCall)
            hash = XXH3_128bits(data, bytes);
        else
            XXH3_128bits_update(piece, data, bytes);
        data += part;
        size -= part;
        doneInStretch_ += part;
        doneInPiece_ += part;
        if (inOneCall) {
            pieces_.push_back({hash.high64, hash.low64});
            doneInPiece_ = 0;
        } else if (doneInPiece_ == stretch.pieceLength || doneInStretch_ == stretch.length) {
            pieceDone();
        }
        if (doneInStretch_ == stretch.length) {
            expected_.pop_front();
            doneInStretch_ = 0;
        }
        if (size == 0)
            break;
    }
    // Only bytes taken by stretches, from start to where data stopped, join the whole-file hash.
    // Where wholeIsPiece_ holds, they were fed above already.
    if (!wholeIsPiece_)
        XXH3_128bits_update(states_->whole.get(), start, static_cast<std::size_t>(data - start));
}

void SetDigest::pieceDone() {
    pieces_.push_back(digestOf(wholeIsPiece_ ? states_->whole.get() : states_->piece.get()));
    XXH3_128bits_reset(states_->piece.get());
    doneInPiece_ = 0;
}

Hash128 SetDigest::whole() const {
    return digestOf(states_->whole.get());
}

std::optional<Hash128> HashOfFileStart(platform::FileHandle file, std::int64_t size,
                                       const StopRequest* stop) {
    constexpr std::int64_t ChunkSize = 1 << 20;
    std::vector<char> buffer(
        static_cast<std::size_t>(std::min(ChunkSize, std::max<std::int64_t>(size, 1))));
    SetDigest digest;
    digest.expectContiguous(size, 1, size);
    for (std::int64_t done = 0; done < size;) {
        if (StopRequested(stop))
            return std::nullopt;
        const std::int64_t got = platform::FileReadAt(
            file, buffer.data(), std::min<std::int64_t>(ChunkSize, size - done), done);
        // A short read goes on from where it ended; zero or an error before size bytes gives
        // nothing.
        if (got <= 0)
            return std::nullopt;
        digest.bytesRead(buffer.data(), got);
        done += got;
    }
    return digest.whole();
}

} // namespace engine
