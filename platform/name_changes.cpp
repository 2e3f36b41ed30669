#include "platform/file_functions.h"

// The test seams of both systems' file functions: told of every name they change, and a folder
// flush that fails.

namespace platform {
namespace {

NameChangeObserver& nameChangeObserver() {
    static NameChangeObserver observer;
    return observer;
}

FolderFlushFailure& folderFlushFailure() {
    static FolderFlushFailure failure;
    return failure;
}

} // namespace

void SetNameChangeObserverForTests(NameChangeObserver observer) {
    nameChangeObserver() = std::move(observer);
}

void NameChanged() {
    if (nameChangeObserver())
        nameChangeObserver()();
}

void SetFolderFlushFailureForTests(FolderFlushFailure failure) {
    folderFlushFailure() = std::move(failure);
}

bool FolderFlushFailsForTests() {
    return folderFlushFailure() && folderFlushFailure()();
}

} // namespace platform
