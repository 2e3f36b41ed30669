/*
 * Finds a help document by name: the current folder first, then the program's own folder, the
 * share/kerbolo folder beside it and the build's data folder. DocumentPath returns the first path
 * that exists, or the bare name when none does. inFolder joins a folder and a name without
 * doubling a separator, and withoutParentSteps turns a trailing ".." step into its parent folder.
 */
#include "ui/help_documents.h"

#include "platform/file_functions.h"

namespace window_rules {
namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
    const char separator = platform::NativeFolderSeparator();
    // An empty folder gives the bare name, and a folder already ending in the native separator or
    // '/' gets no second one.
    if (folder.empty() || folder.back() == separator || folder.back() == '/')
        return folder + name;
    return folder + separator + name;
}

// bin/../share becomes share: the path shown to the desktop is the plain one.
std::string withoutParentSteps(const std::string& folder) {
    const std::string step = std::string(1, platform::NativeFolderSeparator()) + "..";
    const std::size_t at = folder.rfind(step);
    // Only a ".." step at the very end is removed; any other folder comes back unchanged.
    if (at == std::string::npos || at + step.size() != folder.size())
        return folder;
    const std::string parent = platform::FolderOf(folder.substr(0, at));
    if (parent.empty())
        return folder;
    // The parent's last character is dropped unless the parent is a single character, so a
    // one-character root stays whole.
    return parent.size() > 1 ? parent.substr(0, parent.size() - 1) : parent;
}

} // namespace

std::vector<std::string> InstalledDocumentFolders(const std::string& programFolder) {
    const char separator = platform::NativeFolderSeparator();
    const std::string beside = withoutParentSteps(programFolder + separator + "..");
    // DocumentPath keeps the first folder in this list that has the file, so the order sets
    // precedence.
    return {programFolder, inFolder(inFolder(beside, "share"), "kerbolo"), KERBOLO_DATA_DIR};
}

std::string DocumentPath(const std::string& name, const std::string& programFolder) {
    if (platform::FileExists(name))
        return name; // the current folder keeps precedence
    for (const std::string& folder : InstalledDocumentFolders(programFolder)) {
        const std::string installed = inFolder(folder, name);
        if (platform::FileExists(installed))
            return installed;
    }
    // With no copy anywhere, the bare name comes back as it was given.
    return name;
}

} // namespace window_rules
