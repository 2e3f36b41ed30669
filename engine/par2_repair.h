#pragma once
// Rebuilds a set's lost or damaged pieces from the PAR2 2.0 files beside it: Kerbolo's own or
// another tool's, whatever their slice size. A PAR2 file is outside input: every length and
// count in it is checked, and a packet whose hash fails is passed over. Each rebuilt piece is a
// new file that takes its name only once it hashes as its description says.

#include "engine/stop_request.h"

#include <cstdint>
#include <string>

namespace engine {

enum class RepairOutcome {
    NoRecoveryFiles,  // no PAR2 file beside the set describes it
    NotEnough,        // more slices are lost than the recovery slices at hand can rebuild
    RepairReadError,  // a piece or a recovery file could not be read
    RepairWriteError, // a rebuilt piece could not be written or take its name
    RepairCancelled,
    NothingToRepair, // every file the PAR2 set describes is whole
    // A file to rebuild is no piece or volume of the set: PAR2 files are outside input, and a
    // repair writes nothing but the set's own files. `foreignFile` names it.
    ForeignFile,
    RepairDone,
};

struct RepairReport {
    RepairOutcome outcome = RepairOutcome::RepairDone;
    std::int64_t brokenFiles = 0;    // files missing or damaged
    std::int64_t missingSlices = 0;  // slices to rebuild
    std::int64_t usableRecovery = 0; // recovery slices whose hashes hold
    std::string foreignFile;
};

// Checks, and where it must rebuilds, the files that the PAR2 files beside `piece` describe.
// The PAR2 files are those in its folder whose names begin with the set's name and end in
// ".par2".
RepairReport RepairSet(const std::string& piece, const StopRequest* stop = nullptr,
                       bool checkOnly = false);

} // namespace engine
