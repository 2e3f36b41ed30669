/*
 * Chooses how a set is hashed and sends each expectation the chosen way. A copy into a real
 * target, whose bytes the kernel copy does not carry, feeds the digest through the copier's read
 * watcher. Every other case starts a PieceHasher that reads the file itself.
 */
#include "engine/set_hashes.h"

namespace engine {

void SetHashes::choose(platform::FileHandle from, platform::FileHandle to, bool kernelCopy,
                       platform::BulkCopier& copier) {
    if (reader_ || watched_)
        return;
    if (to != platform::InvalidHandle && !(kernelCopy && platform::KernelCopyCarries(from, to))) {
        watched_ = true;
        copier.watchReads(&digest_);
    } else {
        reader_.emplace(stop_);
    }
}

void SetHashes::expect(platform::FileHandle file, std::int64_t length, std::int64_t changed) {
    if (reader_)
        reader_->add(file, length, changed);
    else
        digest_.expect(length);
}

void SetHashes::expectContiguous(platform::FileHandle file, std::int64_t pieceLength,
                                 std::int64_t count, std::int64_t totalLength) {
    if (reader_)
        reader_->addContiguous(file, pieceLength, count, totalLength);
    else
        digest_.expectContiguous(pieceLength, count, totalLength);
}

} // namespace engine
