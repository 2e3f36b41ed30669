#pragma once
// Putting a new set in the place of an earlier one of the same name, so that no sequence of
// kills loses the earlier set. Before its first rename the placement writes, durably, which names
// it will touch into its staging folder (the journal); each earlier file steps aside into the
// folder and each new one then takes its name, the entry point last. Whatever ends a placement,
// the next action on that name reads the journal and either completes it (the new entry point is
// in place, so every new piece is) or rolls it back (the earlier set whole again, entry point
// last), and only then removes the folder.
//
// Where each file is is told by names alone, never by inode numbers, which FAT and exFAT do not
// keep across a remount: an earlier file waits under "earlier-<number>", and a new file that no
// longer waits in the folder has taken its name only where the file at that name hashes as the
// journal says the new one does. Whatever else holds the name (a later split's piece, a file the
// user put there) is never moved: the roll-back stops short and says where the earlier set waits.

#include "engine/set_record.h"
#include "engine/staging_folder.h"
#include "engine/stop_request.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One name of the set that the placement touches.
struct PlacementSlot {
    static constexpr std::int64_t Record = -1;   // the set's record, not a piece
    static constexpr std::int64_t Recovery = -2; // a recovery file, named by `recoveryName`

    std::int64_t number = 0; // the piece's number, Record or Recovery
    // Of a recovery file: its name after the set's "NAME.3h." ("par2", "vol000+005.par2").
    std::string recoveryName;
    bool earlier = false;  // an earlier file holds the name and steps aside
    bool incoming = false; // a new file waits for the name
    std::int64_t incomingSize = 0;
    // What the new file holds. Without it (a journal of an older version) no file at the name is
    // ever taken for the new one.
    std::optional<Hash128> incomingHash;
};

struct PlacementJournal {
    bool placed = false;    // read from the mark of a finished placement
    std::string sourceName; // the source's file name: the folder's own name only hashes it
    // In the order of the placement: the entry point first, then the record, the recovery files,
    // the pieces from 1 on, and the older pieces beyond the new set, which only step aside. Those
    // of a journal that was read stay in its file and are read again at each pass (readFrom): a
    // journal names every piece of its set, tens of millions of them at most, and is never held
    // whole.
    std::vector<PlacementSlot> slots;
    std::string readFrom;
};

// Writes the journal into the folder and waits until it, and its name, are on the disk.
bool WriteJournal(const StagingFolder& folder, const PlacementJournal& journal);
// The journal, or the mark of a placement that finished, read through once to check it is whole;
// nothing when there is neither, or it is not whole (a placement that never began), or cannot be
// read.
std::optional<PlacementJournal> ReadJournal(const StagingFolder& folder);
// Calls `each` with every slot of `journal`, in its order; false when they could not all be read
// (a journal file that the disk fails, or that changed since it was checked).
bool ForEachSlot(const PlacementJournal& journal,
                 const std::function<void(const PlacementSlot&)>& each);

// What a placement has done, as its folder and the set's names show it.
class Placement {
public:
    Placement(const std::string& source, StagingFolder& folder, const PlacementJournal& journal)
        : source_(source), folder_(folder), journal_(journal) {}

    // Every step, in order; false at the first that fails (which leaves everything before it).
    // `placed` is told the count of names done so far.
    bool run(const std::function<void(std::int64_t done, std::int64_t total)>& placed);
    // Marked done: only the folder's removal is left.
    bool complete() const;
    // Marks the placement done, once the new set is on the disk, for the next action to complete
    // should this one end before its folder is removed. Without the mark a placement is rolled
    // back: false when it could not be written.
    bool markPlaced();
    // Puts every earlier file back under its name and takes every new one out of the set, the
    // earlier entry point last. True when nothing of the earlier set is left in the folder.
    bool rollBack();
    // After a whole roll-back: removes the journal, before any new file goes, since a new file
    // that is gone from the folder would read as one that took its name. True when it is gone.
    bool forget();
    // The first older piece beyond the new set that could not step aside, and stays.
    std::optional<std::int64_t> firstKept() const { return kept_; }
    // The roll-back took a new file back from a set's name.
    bool tookBack() const { return tookBack_; }
    // The first of the set's names that an earlier file could not come back to because a file
    // this placement did not put there holds it; empty when none did.
    const std::string& blockedAt() const { return blockedAt_; }

private:
    std::string setPathOf(const PlacementSlot& slot) const;
    std::string incomingPathOf(const PlacementSlot& slot) const;
    std::string asidePathOf(const PlacementSlot& slot) const;
    bool incomingHasName(const PlacementSlot& slot) const;
    void takeBack(const PlacementSlot& slot) const;
    bool putBack(const PlacementSlot& slot) const;

    const std::string& source_;
    StagingFolder& folder_;
    const PlacementJournal& journal_;
    std::optional<std::int64_t> kept_;
    mutable bool tookBack_ = false;
    mutable std::string blockedAt_;
};

// One placement at a time among the set's folder's names, in every process of this user's: held
// while a split puts its set in place and while an action finishes what a killed one left. Waits
// while another of the user's actions holds it, until it is free or `stop` is asked; `waiting`
// is told once when it has to. No other user can hold it: their splits of a name here are kept
// apart by their staging folders instead (FinishInterruptedPlacements).
class PlacementLock {
public:
    PlacementLock(const std::string& source, const StopRequest* stop,
                  const std::function<void()>& waiting = {});
    ~PlacementLock();
    PlacementLock(const PlacementLock&) = delete;
    PlacementLock& operator=(const PlacementLock&) = delete;
    // A stop was asked for while another held it.
    bool stopped() const { return stopped_; }

private:
    platform::FileHandle handle_ = platform::InvalidHandle;
    bool stopped_ = false;
};

// What finishing the placements that earlier actions on a name left ended in.
struct PlacementRecovery {
    // The folder that still holds files of the earlier set, which could not be put back now
    // (a read-only file system, a file at one of the names that the placement did not put
    // there); empty when none.
    std::string earlierSetAside;
    // The file name of the set's name that holds a file the placement did not put there, which
    // keeps an earlier file from coming back; empty where only the disk stands in the way.
    std::string blockedAt;
    // A folder of the name's splits that this action can neither finish nor show to belong to a
    // split still running: another user's, or one it cannot open. It may hold a journal whose
    // earlier files wait for names a new placement would take, so no split places while it
    // stands. `holder` names its owner where that is another user.
    std::string unfinishedElsewhere;
    std::string holder;
    // A folder of a split of the name that still runs (or is held by what cannot be told from
    // one): a set it is placing may be without its entry point for now.
    std::string running;
    // An interrupted placement was rolled back: the names its new files had taken are free again.
    bool undone = false;
};

// Finishes, for the set named after `source`, every placement whose split no longer runs:
// completes it or rolls it back, then removes its folder. Folders whose split still runs are
// left alone. Called, with the PlacementLock held, before any action on that name reads or
// writes the set.
PlacementRecovery FinishInterruptedPlacements(const std::string& source);

} // namespace engine
