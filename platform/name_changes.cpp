#include "platform/file_functions.h"

// The test seam of both systems' file functions: told of every name they change.

namespace platform {
namespace {

NameChangeObserver& nameChangeObserver() {
    static NameChangeObserver observer;
    return observer;
}

} // namespace

void SetNameChangeObserverForTests(NameChangeObserver observer) {
    nameChangeObserver() = std::move(observer);
}

void NameChanged() {
    if (nameChangeObserver())
        nameChangeObserver()();
}

} // namespace platform
