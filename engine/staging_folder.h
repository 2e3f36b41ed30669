#pragma once
// A hidden folder of one split's own beside the source, where pieces wait until the set is
// complete. Its name tells which source it belongs to, and its lock whether its split still runs,
// so the next split of that source removes what a killed one left.

#include "engine/stop_request.h"
#include "platform/file_functions.h"

#include <cstdint>
#include <string>

namespace engine {

class StagingFolder {
public:
    // Removes the folders that earlier, no longer running splits of `source` left.
    static void RemoveLeftovers(const std::string& source);

    explicit StagingFolder(const std::string& source);
    ~StagingFolder(); // removes the folder and what is left in it
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool create();
    bool created() const { return lock_ != platform::InvalidHandle; }
    std::string piecePath(std::int64_t number) const;
    std::string recordPath() const;
    // Where an earlier set's file waits while the new set takes its place.
    std::string asidePath(const std::string& what) const;

private:
    std::string path_;
    platform::FileHandle lock_ = platform::InvalidHandle;
};

} // namespace engine
