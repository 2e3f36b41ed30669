#include "engine/piece_hasher.h"

#include <algorithm>
#include <memory>

namespace engine {
namespace {

constexpr std::int64_t ChunkSize = 1 << 18; // stays in the second-level cache
// Asleep, the hasher waits for this much to read, or for this many files, or for a caller that
// waits for it: each wake-up costs a context switch, which a virtual machine makes dear, and what
// it then reads was copied so recently that it is still in the cache.
constexpr std::int64_t WakeBytes = std::int64_t{4} << 20;
constexpr std::size_t WakeFiles = 8;

} // namespace

PieceHasher::PieceHasher(const StopRequest* stop) : stop_(stop), thread_([this] { run(); }) {}

PieceHasher::~PieceHasher() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    work_.notify_all();
    // A hash under way ends at its next chunk.
    if (thread_.joinable())
        thread_.join();
}

void PieceHasher::add(platform::FileHandle file, std::int64_t length, std::int64_t changed) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({file, length, 0, changed});
        waitingBytes_ += length;
        // A hasher at work needs no call (and a notify with no waiter costs nothing).
        if (!worthWaking())
            return;
    }
    work_.notify_one();
}

void PieceHasher::addContiguous(platform::FileHandle file, std::int64_t pieceLength,
                                std::int64_t count, std::int64_t totalLength) {
    {
        std::lock_guard lock(mutex_);
        if (count > 0) {
            waiting_.push_back({file, totalLength, pieceLength});
            waitingBytes_ += totalLength;
        }
    }
    work_.notify_one();
}

std::size_t PieceHasher::waitUntilHashed(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (hashed() < count) {
        callerWaits_ = true; // a sleeping hasher wakes for whatever there is
        work_.notify_one();
        passed_.wait(lock, [&] { return hashed() >= count; });
        callerWaits_ = false;
    }
    return hashed();
}

bool PieceHasher::finish() {
    {
        std::lock_guard lock(mutex_);
        noMore_ = true;
    }
    work_.notify_one();
    thread_.join();
    return !failed_;
}

bool PieceHasher::worthWaking() const {
    // A whole source at once starts with its copy.
    return waitingBytes_ >= WakeBytes || waiting_.size() >= WakeFiles ||
           (!waiting_.empty() && (callerWaits_ || waiting_.back().pieceLength > 0));
}

void PieceHasher::run() {
    const auto buffer = std::make_unique<char[]>(ChunkSize);
    bool failed = false;
    for (;;) {
        Stretch stretch;
        {
            std::unique_lock lock(mutex_);
            while (waiting_.empty() && !noMore_ && !abandoned_)
                work_.wait(lock, [this] { return worthWaking() || noMore_ || abandoned_; });
            if (abandoned_ || waiting_.empty())
                break;
            stretch = waiting_.front();
            waiting_.pop_front();
            waitingBytes_ -= stretch.length;
        }
        // After a failure the rest is only passed, so that no caller waits for it.
        if (!failed && !hash(stretch, buffer.get()))
            failed = true;
        {
            std::lock_guard lock(mutex_);
            failed_ = failed;
            hashed_.fetch_add(1, std::memory_order_release);
        }
        passed_.notify_all();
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
        if (StopRequested(stop_) || abandoned_.load(std::memory_order_relaxed))
            return false;
        const std::int64_t want = std::min(ChunkSize, stretch.length - done);
        const std::int64_t got = platform::FileReadAt(stretch.file, buffer, want, done);
        if (got <= 0)
            return false; // a read error, or the file ended before its length
        digest_.bytesRead(buffer, got);
        done += got;
    }
    if (stretch.pieceLength == 0) {
        const auto facts = platform::FactsOf(stretch.file);
        if (!facts || facts->changed != stretch.changed)
            digest_.lastPieceChanged();
    }
    return true;
}

} // namespace engine
