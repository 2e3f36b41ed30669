#pragma once
// Writes a set's recovery files (PAR2 2.0) over its pieces: the index "NAME.3h.par2" (main, file
// descriptions, slice checks, creator) and one volume with every recovery slice and the same
// descriptions. The pieces are read where they wait, in batches whose files stay open while
// every core works on them: first each file's hashes, then each core's stripe of the slices'
// multiply-adds into the recovery slices, which are held whole.

#include "engine/set_record.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

} // namespace engine
