#include "ui/page_rules.h"

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/set_start.h"
#include "platform/file_functions.h"

namespace window_rules {

namespace {

// Through the platform, not std::filesystem: the name's bytes as they are, and on Windows no
// C++ locale machinery in the window program for the sake of one call.
std::string absolute(const std::string& path) {
    return platform::AbsolutePath(path);
}

// "/tmp/x/" as "/tmp/x"; a root ("/", "C:\\") stays as it is.
std::string withoutLastSeparator(std::string folder) {
    if (folder.size() > 1 &&
        platform::NativeFolderDelimiters().find(folder.back()) != std::string::npos &&
        folder[folder.size() - 2] != ':')
        folder.pop_back();
    return folder;
}

bool isRegularFile(const std::string& path) {
    const auto facts = platform::FactsOf(path);
    return facts && facts->kind == platform::FileKind::Regular;
}

} // namespace

std::optional<Field> FocusAfterSplit(engine::SplitOutcome outcome) {
    switch (outcome) {
    case engine::SplitOutcome::NoSplitFile:
        return Field::SplitSource;
    case engine::SplitOutcome::NoSplitSize:
        return Field::SplitSize;
    default:
        return std::nullopt;
    }
}

bool EmptiesFieldsAfterJoin(engine::JoinOutcome outcome) {
    return outcome == engine::JoinOutcome::JoinDone;
}

bool IsSetFileName(const std::string& path) {
    return engine::SetStartOf(path).form != engine::SetForm::AsNamed;
}

std::string JoinStartFor(const std::string& path) {
    const std::string first = engine::SetStartOf(path).first;
    return platform::FileExists(first) ? first : path;
}

Arrival ArrivalOf(const std::string& path) {
    const auto facts = path.empty() ? std::nullopt : platform::FactsOf(path);
    if (path.empty() || (facts && facts->kind == platform::FileKind::Folder))
        return {};
    if (IsSetFileName(path))
        return {Page::Join, JoinStartFor(path), ProposedOutput(path)};
    return {Page::Split, path, {}};
}

std::string AbsoluteFromHere(const std::string& path) {
    return path.empty() ? path : absolute(path);
}

std::string ProposedOutput(const std::string& firstPiece, const engine::PathRules& rules) {
    return engine::SourcePathOf(firstPiece, rules);
}

std::string OutputInFolder(const std::string& folder, const std::string& firstPiece,
                           const engine::PathRules& rules) {
    // The folder as the chooser gives it, a separator, the first piece's file name, and the
    // whole path's extension removed: a drive's root ("E:\\") gives two separators, as the
    // window always has.
    const char separator = rules.folderDelimiters.front();
    return engine::ChangeFileExt(folder + separator + engine::ExtractFileName(firstPiece, rules),
                                 "", rules);
}

std::string FolderOfPath(const std::string& path, const engine::PathRules& rules) {
    const std::string name = engine::ExtractFileName(path, rules);
    return path.substr(0, path.size() - name.size());
}

std::string ContainingFolder(const std::string& path) {
    return withoutLastSeparator(FolderOfPath(path));
}

std::string FolderToOpenAt(const std::string& path) {
    if (path.empty() || !isRegularFile(path))
        return {};
    return ContainingFolder(absolute(path));
}

std::string OutputFolderToOpenAt(const std::string& output) {
    if (output.empty())
        return {};
    return ContainingFolder(absolute(output));
}

bool AsksBeforeReplacing(const std::string& firstPiece, const std::string& output) {
    // Whatever the output is (a file, a device, a pipe), links followed, but a folder.
    const auto target = output.empty() ? std::nullopt : platform::FactsOf(output);
    return !firstPiece.empty() && isRegularFile(firstPiece) && target &&
           target->kind != platform::FileKind::Folder &&
           !engine::OutputIsFileOfSet(firstPiece, output);
}

} // namespace window_rules
