#pragma once
// A set's hashes, taken one of two ways. Where the kernel copy carries the bytes, and for a check
// that copies nothing, a hasher reads them itself on a second thread while the copy reads them,
// and finds them in the cache; elsewhere the copy shows its chunks to a digest on its own
// thread, so the bytes cross memory once.

#include "engine/piece_hasher.h"
#include "engine/set_digest.h"
#include "engine/stop_request.h"
#include "platform/bulk_copy.h"

#include <cstdint>
#include <optional>

namespace engine {

class SetHashes {
public:
    explicit SetHashes(const StopRequest* stop) : stop_(stop) {}

    // Chooses the way for a copy from `from` into `to` (invalid for a check), before its first
    // byte; the first call decides.
    void choose(platform::FileHandle from, platform::FileHandle to, bool kernelCopy,
                platform::BulkCopier& copier);
    // The hasher of its own, where that is the way: it reads `file` after expect(), and the caller
    // keeps the file open until the hasher counts it. Null where the copy shows its chunks.
    PieceHasher* reader() { return reader_ ? &*reader_ : nullptr; }

    // What comes next: one piece, the first `length` bytes of `file`, which last changed at
    // `changed` when it was opened; or `count` pieces of `pieceLength` bytes one after another
    // in `file`, the last holding what is left of `totalLength`.
    void expect(platform::FileHandle file, std::int64_t length, std::int64_t changed);
    void expectContiguous(platform::FileHandle file, std::int64_t pieceLength, std::int64_t count,
                          std::int64_t totalLength);

    // False when the hasher's reads failed, a stop was asked, or bytes expected never came.
    bool finish() { return (!reader_ || reader_->finish()) && digest().complete(); }
    // Ends the hasher without finishing.
    void abandon() { reader_.reset(); }
    // What was hashed; read it after finish().
    const SetDigest& digest() const { return reader_ ? reader_->digest() : digest_; }

private:
    const StopRequest* stop_;
    bool watched_ = false;
    SetDigest digest_; // fed by the copy
    std::optional<PieceHasher> reader_;
};

} // namespace engine
