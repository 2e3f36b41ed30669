#include "engine/piece_hasher.h"

#include <algorithm>
#include <memory>

namespace engine {
namespace {

constexpr std::int64_t ChunkSize = 1 << 18; // stays in the second-level cache
// Enough to keep the hasher busy; few enough to stay far from the limit on open files.
constexpr std::size_t TakenOverLimit = 16;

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
    const auto buffer = std::make_unique<char[]>(ChunkSize);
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
        if (!failed && !hash(stretch, buffer.get()))
            failed = true;
        if (stretch.takeOver)
            platform::FileClose(stretch.file);
        std::lock_guard lock(mutex_);
        waiting_.pop_front();
        takenOverWaiting_ -= stretch.takeOver;
        failed_ = failed;
        changed_.notify_all();
    }
}

bool PieceHasher::hash(const Stretch& stretch, char* buffer) {
    if (stretch.pieceLength > 0)
        digest_.expectContiguous(stretch.pieceLength,
                                 (stretch.length + stretch.pieceLength - 1) / stretch.pieceLength,
                                 stretch.length);
    else
        digest_.expect(stretch.length);
    for (std::int64_t done = 0; done < stretch.length;) {
        if (StopRequested(stop_))
            return false;
        const std::int64_t want = std::min(ChunkSize, stretch.length - done);
        const std::int64_t got =
            platform::FileReadAt(stretch.file, buffer, want, stretch.offset + done);
        if (got <= 0)
            return false; // a read error, or the file ended before its length
        digest_.bytesRead(buffer, got);
        done += got;
    }
    return true;
}

} // namespace engine
