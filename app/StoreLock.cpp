// The data folder's lock as the commands use it: see Commands.h.
#include <spdlog/spdlog.h>

#include "app/Commands.h"

namespace app {

bool CanUseStore(const engine::DataFolderLock& lock) {
    using State = engine::DataFolderLock::State;
    if (lock.state() == State::HeldElsewhere) {
        spdlog::error("{}; close it first, or give this one a data folder of its own with --data-dir", lock.reason());
        return false;
    }
    if (lock.state() == State::Unavailable) spdlog::warn("data folder: {}; nothing will be saved", lock.reason());
    return true;
}

engine::Preferences::Access StoreAccess(const engine::DataFolderLock& lock) {
    // Without the lock another copy could be writing, so only reading is safe.
    return lock.state() == engine::DataFolderLock::State::Held ? engine::Preferences::Access::ReadWrite
                                                               : engine::Preferences::Access::ReadOnly;
}

}  // namespace app
