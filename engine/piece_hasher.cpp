#include "engine/piece_hasher.h"

#include <xxhash.h>
#if (defined(__x86_64__) || defined(__i386__)) && !defined(XXH_INLINE_ALL)
// The library's own choice of the widest vector unit the processor has (AVX2, AVX-512).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <memory>

namespace engine {
namespace {

constexpr std::int64_t ChunkSize = 1 << 18; // stays in the second-level cache
// Enough to keep the hasher busy; few enough to stay far from the limit on open files.
constexpr std::size_t TakenOverLimit = 16;

struct StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using State = std::unique_ptr<XXH3_state_t, StateDeleter>;

Hash128 digestOf(XXH3_state_t* state) {
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    return {hash.high64, hash.low64};
}

} // namespace

PieceHasher::PieceHasher(const StopRequest* stop) : stop_(stop), thread_([this] { run(); }) {}

PieceHasher::~PieceHasher() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    for (const Stretch& stretch : waiting_)
        if (stretch.takeOver)
            platform::FileClose(stretch.file);
}

void PieceHasher::add(platform::FileHandle file, std::int64_t offset, std::int64_t length,
                      bool takeOver) {
    std::unique_lock lock(mutex_);
    if (takeOver)
        changed_.wait(lock, [this] { return takenOverWaiting_ < TakenOverLimit || abandoned_; });
    waiting_.push_back({file, offset, length, takeOver});
    takenOverWaiting_ += takeOver;
    changed_.notify_all();
}

void PieceHasher::addContiguous(platform::FileHandle file, std::int64_t pieceLength,
                                std::int64_t count, std::int64_t totalLength) {
    std::lock_guard lock(mutex_);
    if (count > 0)
        waiting_.push_back({file, 0, totalLength, false, pieceLength});
    changed_.notify_all();
}

bool PieceHasher::finish() {
    {
        std::lock_guard lock(mutex_);
        noMore_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !failed_;
}

void PieceHasher::run() {
    const State wholeState(XXH3_createState());
    const State pieceState(XXH3_createState());
    const auto buffer = std::make_unique<char[]>(ChunkSize);
    XXH3_128bits_reset(wholeState.get());
    bool failed = false;
    for (;;) {
        Stretch stretch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || noMore_ || abandoned_; });
            if (abandoned_ || waiting_.empty())
                break;
            stretch = waiting_.front();
        }
        // After a failure the rest is only closed, so that no caller waits for room.
        if (!failed && !hash(stretch, pieceState.get(), wholeState.get(), buffer.get()))
            failed = true;
        if (stretch.takeOver)
            platform::FileClose(stretch.file);
        std::lock_guard lock(mutex_);
        waiting_.pop_front();
        takenOverWaiting_ -= stretch.takeOver;
        if (!failed && stretch.pieceLength == 0)
            pieces_.push_back(digestOf(pieceState.get()));
        failed_ = failed;
        changed_.notify_all();
    }
    whole_ = digestOf(wholeState.get());
}

// Called with the piece's last byte hashed, on the hasher's thread.
void PieceHasher::pieceDone(void* pieceState) {
    auto* piece = static_cast<XXH3_state_t*>(pieceState);
    const Hash128 hash = digestOf(piece);
    XXH3_128bits_reset(piece);
    std::lock_guard lock(mutex_);
    pieces_.push_back(hash);
}

bool PieceHasher::hash(const Stretch& stretch, void* pieceState, void* wholeState, char* buffer) {
    auto* piece = static_cast<XXH3_state_t*>(pieceState);
    auto* whole = static_cast<XXH3_state_t*>(wholeState);
    XXH3_128bits_reset(piece);
    // A file cut into one piece: that piece's hash is the whole file's, taken once.
    if (stretch.pieceLength > 0 && stretch.pieceLength >= stretch.length)
        piece = nullptr;
    std::int64_t inPiece = 0; // bytes of the current contiguous piece hashed so far
    for (std::int64_t done = 0; done < stretch.length;) {
        if (StopRequested(stop_))
            return false;
        const std::int64_t want = std::min(ChunkSize, stretch.length - done);
        const std::int64_t got =
            platform::FileReadAt(stretch.file, buffer, want, stretch.offset + done);
        if (got <= 0)
            return false; // a read error, or the file ended before its length
        XXH3_128bits_update(whole, buffer, static_cast<std::size_t>(got));
        if (!piece) {
            // hashed once, as the whole
        } else if (stretch.pieceLength == 0) {
            XXH3_128bits_update(piece, buffer, static_cast<std::size_t>(got));
        } else {
            for (std::int64_t at = 0; at < got;) {
                const std::int64_t part = std::min(got - at, stretch.pieceLength - inPiece);
                XXH3_128bits_update(piece, buffer + at, static_cast<std::size_t>(part));
                at += part;
                inPiece += part;
                if (inPiece == stretch.pieceLength) {
                    pieceDone(piece);
                    inPiece = 0;
                }
            }
        }
        done += got;
    }
    if (!piece) {
        std::lock_guard lock(mutex_);
        pieces_.push_back(digestOf(whole));
    } else if (stretch.pieceLength > 0 && inPiece > 0) {
        pieceDone(piece);
    }
    return true;
}

} // namespace engine
