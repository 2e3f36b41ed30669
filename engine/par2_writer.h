#pragma once
// Writes a set's recovery files (PAR2 2.0) over its pieces: the index "NAME.3h.par2" (main, file
// descriptions, slice checks, creator) and one volume with every recovery slice and the same
// descriptions. The split computes them in its one pass over the source (RecoveryBuilder): it
// hands each slice's bytes over as it copies them, and every core hashes and multiplies them into
// the recovery slices, which are held whole. WriteRecoveryFiles does the same from pieces that
// exist already, reading them where they are.

#include "engine/set_record.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"
#include "platform/recovery_math.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct RecoveryPlan {
    std::int64_t sliceSize = 0;      // a multiple of 4
    std::int64_t slicesPerPiece = 0; // of a whole piece
    std::int64_t inputSlices = 0;
    std::int64_t recoverySlices = 0;
};

// Slices of a whole piece up to this size; larger pieces are cut into slices of at most it.
inline constexpr std::int64_t LargestSlice = 4 << 20;

// The slices for `count` pieces of `pieceSize` bytes holding `totalSize`, so that
// `lostPieces` of them can be rebuilt. Nothing when the set needs more input slices than PAR2
// numbers (or more recovery slices).
std::optional<RecoveryPlan> PlanRecovery(std::int64_t pieceSize, std::int64_t totalSize,
                                         std::int64_t lostPieces);

struct RecoveryInput {
    std::string path; // where the piece is now
    std::string name; // its name in the set, without a folder
    std::int64_t length = 0;
};

struct WrittenRecoveryFile {
    std::string part; // the name after "NAME.3h." (par2_naming.h)
    std::string path; // where it was written
    std::int64_t size = 0;
    Hash128 hash; // xxh128 of its bytes
};

enum class RecoveryStatus { Done, ReadFailed, WriteFailed, Stopped };

// Writes the files at `pathOf(part)`; `written` lists those made, complete or not, for the caller
// to remove after a failure.
RecoveryStatus WriteRecoveryFiles(const std::vector<RecoveryInput>& pieces,
                                  const RecoveryPlan& plan,
                                  const std::function<std::string(const std::string&)>& pathOf,
                                  platform::Permissions permissions, const StopRequest* stop,
                                  std::vector<WrittenRecoveryFile>& written);

// A piece as the one pass sees it before its copy: its name in the set, without a folder, its
// length, and the MD5 of its first 16 KiB (par2::HeadLength), which with the others fix the order
// of the slices and their constants.
struct RecoveryPiece {
    std::string name;
    std::int64_t length = 0;
    platform::Md5Digest headHash{};
};

// The heads of `count` pieces of `pieceSize` bytes cut from `source` (`size` bytes), read from
// the source, with the pieces' names from `nameOf(i)`. ReadFailed or Stopped leaves `pieces`
// incomplete.
RecoveryStatus ReadPieceHeads(platform::FileHandle source, std::int64_t pieceSize,
                              std::int64_t size, std::int64_t count,
                              const std::function<std::string(std::int64_t)>& nameOf,
                              const StopRequest* stop, std::vector<RecoveryPiece>& pieces);

// The recovery files of a split, computed from the bytes the pieces receive as they are copied.
// The copy takes memory for each slice in turn (the pieces' slices in the source's order), fills
// it and hands it over; a batch of slices at a time is hashed and multiplied on every core while
// the copy fills the next. Memory: the recovery slices plus two batches (BatchBytes each).
class RecoveryBuilder {
public:
    RecoveryBuilder(const RecoveryPlan& plan, std::vector<RecoveryPiece> pieces);
    ~RecoveryBuilder(); // abandons what is under way
    RecoveryBuilder(const RecoveryBuilder&) = delete;
    RecoveryBuilder& operator=(const RecoveryBuilder&) = delete;

    // Where the next slice's bytes go: room for sliceLength() bytes, aligned for the field's
    // vector paths. May wait for the workers to free a batch.
    char* nextSlice();
    std::int64_t sliceLength() const; // of the slice nextSlice() gave
    // The slice given is filled; its batch goes to the workers once it is full.
    void sliceFilled();
    // After the last slice: waits for the workers to be through with every batch.
    void finish();
    // False where a piece's first 16 KiB, as copied, hash otherwise than when the order was
    // fixed: the source changed between the two reads. Read it after finish().
    bool headsAsRead() const;
    // Writes the files as WriteRecoveryFiles does (after finish()).
    RecoveryStatus write(const std::function<std::string(const std::string&)>& pathOf,
                         platform::Permissions permissions, const StopRequest* stop,
                         std::vector<WrittenRecoveryFile>& written);

    // The bytes of the slices one batch holds, at most (one slice at least): larger batches
    // (32 and 64 MiB) were no faster on 1 GiB in 1400 KB pieces at 5 %, only larger.
    static constexpr std::size_t BatchBytes = std::size_t{16} << 20;

private:
    struct State;
    void work();
    void submit();
    void waitForBatch(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<State> state_;
    std::vector<std::thread> workers_;
};

} // namespace engine
