#pragma once
// Hashes the pieces of a set on a second thread, reading them itself: beside a kernel copy, whose
// bytes no buffer of ours sees, and for a check that copies nothing.

#include "engine/set_digest.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {

class PieceHasher {
public:
    explicit PieceHasher(const StopRequest* stop = nullptr);
    ~PieceHasher(); // stops without finishing
    PieceHasher(const PieceHasher&) = delete;
    PieceHasher& operator=(const PieceHasher&) = delete;

    // The next piece: the first `length` bytes of `file`, which last changed at `changed` (as
    // FileFacts tell it) when it was opened. The caller keeps the file open until hashed()
    // counts it, or until the hasher is gone. Given before the piece is copied, it is read while
    // the copy reads it, and the second reader finds the bytes in the cache. A piece written to
    // since it was opened is marked in the digest: the bytes hashed may not be those copied.
    void add(platform::FileHandle file, std::int64_t length, std::int64_t changed);
    // `count` pieces of `pieceLength` bytes one after another in `file` from its start, the last
    // one holding what is left of `totalLength`: read in large chunks, whatever the piece size.
    void addContiguous(platform::FileHandle file, std::int64_t pieceLength, std::int64_t count,
                       std::int64_t totalLength);
    // How many of the files added the hasher is through with (hashed, or passed after a failure).
    std::size_t hashed() const { return hashed_.load(std::memory_order_acquire); }
    // Waits until hashed() reaches `count` and returns it; a sleeping hasher wakes for it.
    std::size_t waitUntilHashed(std::size_t count);
    // Waits for every piece added and ends the hasher. False when a read failed or ended short,
    // or a stop was asked.
    bool finish();

    // What was hashed; read it after finish().
    const SetDigest& digest() const { return digest_; }

private:
    struct Stretch {
        platform::FileHandle file;
        std::int64_t length;
        std::int64_t pieceLength = 0; // above 0: contiguous pieces of this length
        std::int64_t changed = 0;     // of a piece, when it was opened
    };
    bool worthWaking() const; // with the mutex held
    void run();
    bool hash(const Stretch& stretch, char* buffer);

    const StopRequest* stop_;
    std::mutex mutex_;
    std::condition_variable work_;   // the hasher waits here for the next piece
    std::condition_variable passed_; // and callers of waitUntilHashed here
    std::deque<Stretch> waiting_;
    std::int64_t waitingBytes_ = 0;
    bool callerWaits_ = false; // in waitUntilHashed
    std::atomic<std::size_t> hashed_ = 0;
    bool noMore_ = false;
    std::atomic<bool> abandoned_ = false; // read by a hash under way without the mutex
    bool failed_ = false;
    SetDigest digest_; // the hasher's thread's alone until it ends
    std::thread thread_;
};

} // namespace engine
