#pragma once
// The hashes of a set's pieces and of the whole file, taken from the set's bytes in order as they
// pass: a copy that reads them through a buffer shows each chunk here before writing it, while it
// is still in the cache, so the set's record costs no second read.

#include "engine/set_record.h"
#include "engine/stop_request.h"
#include "platform/bulk_copy.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class SetDigest : public platform::ReadWatcher {
public:
    SetDigest();
    ~SetDigest() override;
    SetDigest(const SetDigest&) = delete;
    SetDigest& operator=(const SetDigest&) = delete;

    // What comes next: `count` pieces of `pieceLength` bytes, the last holding what is left of
    // `totalLength`, or one piece of `length` bytes.
    void expectContiguous(std::int64_t pieceLength, std::int64_t count, std::int64_t totalLength);
    void expect(std::int64_t length);

    // The next bytes, in order. Bytes beyond what is expected are not the set's and are left out.
    void bytesRead(const char* data, std::int64_t size) override;
    // Every expected byte came.
    bool complete() const { return expected_.empty(); }

    const std::vector<Hash128>& pieces() const { return pieces_; }
    // The last piece was written to while it was read: its hash stands for bytes that may not
    // be the ones copied, and it matches no record.
    void lastPieceChanged() { changed_.push_back(pieces_.size() - 1); }
    bool changed(std::size_t piece) const {
        return std::find(changed_.begin(), changed_.end(), piece) != changed_.end();
    }
    Hash128 whole() const;

private:
    struct Stretch {
        std::int64_t length;
        std::int64_t pieceLength; // the pieces it is cut into
    };
    struct States;
    void pieceDone();

    std::unique_ptr<States> states_;
    std::deque<Stretch> expected_;
    std::int64_t doneInStretch_ = 0;
    std::int64_t doneInPiece_ = 0;
    bool wholeIsPiece_ = false; // a file cut into one piece: its hash is the whole file's
    std::vector<Hash128> pieces_;
    std::vector<std::size_t> changed_; // pieces, in order; seldom any
};

// The hash of the first `size` bytes of `file`, read from its start; nothing when they cannot all
// be read, or a stop is asked.
std::optional<Hash128> HashOfFileStart(platform::FileHandle file, std::int64_t size,
                                       const StopRequest* stop = nullptr);

} // namespace engine
