#pragma once
// Reads a PAR2 2.0 recovery set from the files beside a set: its main packet, the files it
// describes with their slices' checks, and where each recovery slice lies. A PAR2 file is
// outside input: every length and count in it is checked, a packet whose hash fails is passed
// over, and a described name that would lead out of the folder is not believed.

#include "engine/par2_format.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::par2 {

struct RecoverySliceAt {
    std::string path;
    std::int64_t dataOffset = 0; // where the slice's bytes begin
};

struct DescribedFile {
    FileDescription file;
    std::vector<SliceCheck> slices;
    bool described = false, checked = false;
};

// A recovery set: what its main packet and the packets of the same set ID say.
struct RecoverySet {
    std::optional<Md5Digest> setId;
    std::uint64_t sliceSize = 0;
    std::vector<Md5Digest> ids; // the set's files, in the main packet's order
    std::map<Md5Digest, DescribedFile> files;
    std::map<std::uint32_t, RecoverySliceAt> recovery; // by exponent: the first whose hash holds

    // A main packet, and a description and checks for each of its files.
    bool whole() const;
};

// The first recovery set in `paths` that describes the file named `describing` (any, where it is
// empty).
RecoverySet ReadRecoverySet(const std::vector<std::string>& paths,
                            const std::string& describing = {});

// The name of the set `piece` belongs to: its name without ".3h<number>" (or another tool's
// ".<number>").
std::string SetNameOf(const std::string& piece);
// `name` is one of the set's pieces (NAME.3h<number>) or volumes (NAME.<digits>).
bool IsFileOfSet(const std::string& name, const std::string& setName);
// The PAR2 files beside `piece` that may describe its set: those whose names begin with the
// set's name and end in ".par2", sorted.
std::vector<std::string> RecoveryFilesBeside(const std::string& piece);

} // namespace engine::par2
