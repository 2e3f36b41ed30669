#pragma once
// Rebuilds a set's lost or damaged pieces from the PAR2 2.0 files beside it: Kerbolo's own or
// another tool's, whatever their slice size. Each file they describe is checked slice by slice;
// the lost slices are computed in memory from the recovery slices at hand, and are believed only
// once they hash as described. A repair gives each rebuilt piece its name only when the whole
// piece is written and hashes as described (as a join's output takes its name), so a kill leaves
// the damaged piece or the rebuilt one, and the next repair removes what it left; a join takes
// the rebuilt bytes into its output and touches no piece.

#include "engine/par2_format.h"
#include "engine/set_record.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    RepairDone, // rebuilt; for a check, or before the rebuild: can be rebuilt
};

struct RepairReport {
    RepairOutcome outcome = RepairOutcome::RepairDone;
    std::int64_t brokenFiles = 0;   // files missing or damaged
    std::int64_t missingSlices = 0; // slices to rebuild
    // Recovery slices whose hashes hold; where too few of them are independent to rebuild the
    // lost ones, those that are.
    std::int64_t usableRecovery = 0;
    // NotEnough: how many of the broken files would have to be whole again for the rest to be
    // rebuilt (at least 1).
    std::int64_t filesShort = 0;
    std::string foreignFile;
};

// The files that the set's record vouches for, by name, where the record was written with the
// recovery files at hand (it holds the hash of their index, and the index holds the set read):
// a file that hashes as its line says is whole, and needs no check slice by slice, which costs
// several times as much.
struct VouchedFiles {
    par2::Md5Digest setId{};
    std::map<std::string, Hash128> hashes;
};
VouchedFiles VouchedByRecord(const std::string& piece);

// A set's files as the PAR2 files beside one of them describe them, checked.
class SetRecovery {
public:
    struct File {
        std::string name; // beside the PAR2 files
        std::int64_t length = 0;
        bool broken = false; // missing, of another length, or with a slice that does not hash
    };

    // Told the bytes of the set read since it was last told, in each of the three passes.
    using Advance = std::function<void(std::int64_t bytes)>;

    // Reads the PAR2 files beside `piece` (those whose names begin with its set's name and end
    // in ".par2"): files() lists what they describe, none of it checked yet.
    explicit SetRecovery(const std::string& piece);
    ~SetRecovery();
    SetRecovery(const SetRecovery&) = delete;
    SetRecovery& operator=(const SetRecovery&) = delete;

    // Reads every file described, slice by slice; then report() says what is broken and
    // whether it can be rebuilt.
    void check(const StopRequest* stop, const Advance& advance = {},
               const VouchedFiles& vouched = {});
    // RepairDone where the broken files can be rebuilt; NoRecoveryFiles before a check where
    // the PAR2 files describe no whole set.
    const RepairReport& report() const;
    // In the order of the PAR2 set's main packet.
    const std::vector<File>& files() const;
    // Computes the lost slices (report() must be RepairDone): RepairDone, or why not.
    RepairOutcome rebuild(const StopRequest* stop, const Advance& advance = {});
    // The bytes file `index` must hold, in order, through `write` (false: stop): its whole slices
    // read again from it (through `from` where given: the file as an output replacing it holds
    // it), its lost ones as rebuilt. RepairDone when every byte went and they hash as the file's
    // description says (unless `hashed`: the caller compares them with a record).
    RepairOutcome write(std::size_t index,
                        const std::function<bool(const void*, std::size_t)>& writeBytes,
                        const StopRequest* stop, const Advance& advance = {},
                        platform::FileHandle from = platform::InvalidHandle,
                        bool hashed = false) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Checks, and where it must rebuilds in place, the files that the PAR2 files beside `piece`
// describe.
RepairReport RepairSet(const std::string& piece, const StopRequest* stop = nullptr,
                       bool checkOnly = false);

} // namespace engine
