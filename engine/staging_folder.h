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
    // Removes the folders that earlier, no longer running splits of `source` left; one killed
    // while it put its set in place holds earlier pieces, and is kept instead.
    static void RemoveLeftovers(const std::string& source);
    // A split of `source` still runs: it holds its folder's lock (one it cannot open counts too).
    static bool SplitRunning(const std::string& source);

    explicit StagingFolder(const std::string& source);
    ~StagingFolder(); // removes the folder and what is left in it
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool create();
    // Keeps the folder and what is in it under a name no later split removes: it holds pieces of
    // an earlier set that could not be put back.
    void keep();
    bool created() const { return lock_ != platform::InvalidHandle; }
    std::string piecePath(std::int64_t number) const;
    std::string recordPath() const;
    // Where an earlier set's file waits while the new set takes its place.
    std::string asidePath(const std::string& what) const;

private:
    std::string path_;
    platform::FileHandle lock_ = platform::InvalidHandle;
    bool kept_ = false;
};

} // namespace engine
