#pragma once
// A hidden folder of one split's own beside the source, where pieces wait until the set is
// complete and an earlier set's files wait while the new set takes their names. Its name tells
// which source it belongs to, and its lock whether its split still runs.

#include "platform/file_functions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What became of a folder named as a split's, when an action tried to take it over.
enum class FolderState {
    Taken,      // this action's now
    NotSplits,  // no split's folder: a file, a FIFO or a link by such a name, or another user's
                // folder that holds no journal
    Running,    // its split still runs
    Foreign,    // another user's, which may hold a placement's journal
    Unopenable, // the user's own, and yet it cannot be opened now
};

struct FolderClaim {
    FolderState state = FolderState::NotSplits;
    std::string owner; // of a Foreign folder
};

class StagingFolder {
public:
    // The folders that splits of `source` made and that are still there, running or not.
    static std::vector<std::string> FoldersOf(const std::string& source);
    // Folders of splits of the name under another spelling that the file system takes for the
    // same name (exFAT, FAT: "SRC" for "src"), whose own names hash that spelling; a journal's
    // source name tells whether one is of this name at all.
    static std::vector<std::string> OtherSpellingsOf(const std::string& source);
    // A split of `source` still runs: it holds its folder's lock (one of the user's own that cannot
    // be opened counts too).
    static bool SplitRunning(const std::string& source);

    explicit StagingFolder(const std::string& source);
    // Removes the folder and what is in it, unless it is left in place.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Makes a new folder of this split's own, locked.
    bool create();
    // Takes over an existing folder of FoldersOf(), unless its split still runs or it is not
    // this user's.
    FolderClaim adopt(const std::string& folder);
    bool created() const { return lock_ != platform::InvalidHandle; }
    // Keeps the folder and what is in it when this object ends: it holds an earlier set's files
    // that could not be put back yet, for the next action on that name.
    void leaveInPlace() { leftInPlace_ = true; }
    // Renames the folder out of the names that splits look for, and keeps it: it holds earlier
    // files that no journal says how to put back.
    void keepForRecoveryByHand();

    const std::string& path() const { return path_; }
    platform::FileHandle handle() const { return lock_; }
    // Where new piece `number` waits for its name.
    std::string piecePath(std::int64_t number) const;
    // Where the new record waits for its name.
    std::string recordPath() const;
    // Where the earlier set's piece `number` waits while the new set has its name.
    std::string asidePath(std::int64_t number) const;
    std::string asideRecordPath() const;
    // The same for a recovery file, by its name after "NAME.3h." (par2_naming.h).
    std::string recoveryPath(const std::string& name) const;
    std::string asideRecoveryPath(const std::string& name) const;
    // What the placement is about to do (placement.h), and the same once it is done.
    std::string journalPath() const;
    std::string placedPath() const;
    bool leftInPlace() const { return leftInPlace_; }
    // Something of an earlier set is in the folder.
    bool holdsEarlierFiles() const;

private:
    std::string inside(const std::string& name) const;

    std::string path_;
    platform::FileHandle lock_ = platform::InvalidHandle;
    bool leftInPlace_ = false;
};

} // namespace engine
