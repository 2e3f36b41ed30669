#pragma once
// Hashes the pieces of a set on a second thread, reading them itself: for a kernel copy that
// shares blocks (or copies on a server), which no buffer of ours sees, and for a check that
// copies nothing.

#include "engine/set_digest.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {

class PieceHasher {
public:
    explicit PieceHasher(const StopRequest* stop = nullptr);
    ~PieceHasher(); // stops without finishing; files taken over are closed
    PieceHasher(const PieceHasher&) = delete;
    PieceHasher& operator=(const PieceHasher&) = delete;

    // The next piece: `length` bytes of `file` from `offset`. With `takeOver` the hasher closes
    // the file once it is hashed; few such files wait at a time, so this may wait for the hasher.
    void add(platform::FileHandle file, std::int64_t offset, std::int64_t length, bool takeOver);
    // `count` pieces of `pieceLength` bytes one after another in `file` from its start, the last
    // one holding what is left of `totalLength`: read in large chunks, whatever the piece size.
    void addContiguous(platform::FileHandle file, std::int64_t pieceLength, std::int64_t count,
                       std::int64_t totalLength);
    // Waits for every piece added and ends the hasher. False when a read failed or ended short,
    // or a stop was asked.
    bool finish();

    // What was hashed; read it after finish().
    const SetDigest& digest() const { return digest_; }

private:
    struct Stretch {
        platform::FileHandle file;
        std::int64_t offset;
        std::int64_t length;
        bool takeOver;
        std::int64_t pieceLength = 0; // above 0: contiguous pieces of this length
    };
    void run();
    bool hash(const Stretch& stretch, char* buffer);

    const StopRequest* stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Stretch> waiting_;
    std::size_t takenOverWaiting_ = 0;
    bool noMore_ = false;
    bool abandoned_ = false;
    bool failed_ = false;
    SetDigest digest_; // the hasher's thread's alone until it ends
    std::thread thread_;
};

} // namespace engine
