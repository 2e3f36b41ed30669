/*
 * Checks each recovery file a set's record lists against the hash recorded for it. The record is
 * found from the first piece's source path, and each listed file is opened in the first piece's
 * folder. Its full length is then hashed with HashOfFileStart.
 */
#include "engine/recorded_recovery.h"

#include "engine/open_file.h"
#include "engine/piece_naming.h"
#include "engine/set_digest.h"
#include "engine/set_record.h"
#include "platform/file_functions.h"
#include "platform/path_parts.h"

namespace engine {

std::vector<std::string> RecoveryFilesNotAsRecorded(const std::string& firstPiece,
                                                    const PathRules& rules,
                                                    const StopRequest* stop) {
    const std::string base = SourcePathOf(firstPiece, rules);
    const auto record = ReadRecord(RecordPathOf(base), ExtractFileName(base, rules));
    std::vector<std::string> damaged;
    if (!record)
        return damaged;
    const std::string folder = platform::FolderOf(firstPiece);
    for (const RecordedFile& recorded : record->recoveryFiles) {
        OpenFile file(platform::FileOpen(folder + recorded.name));
        const auto facts = file.valid() ? platform::FactsOf(file.get()) : std::nullopt;
        const auto hash =
            facts ? HashOfFileStart(file.get(), facts->size, stop) : std::optional<Hash128>();
        if (StopRequested(stop))
            return {};
        // A file that cannot be opened, has no facts, or cannot be read to its end has no hash,
        // and is named just as a mismatch is.
        if (!hash || *hash != recorded.hash)
            damaged.push_back(recorded.name);
    }
    return damaged;
}

} // namespace engine
