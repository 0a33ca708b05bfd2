#pragma once

#include "unique_fd.h"

namespace talvenor {

// Holds an advisory lock on the working directory while it lives, so that only one search
// at a time owns the Prime.txt there. The kernel drops it with the process, however that ends,
// and deleting Prime.txt cannot get round it.
class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // False only when another holder has the lock (another process, or another open of the
    // directory in this one). Where the file system cannot lock, the search goes on without it.
    bool acquire();
    void release() { fd_.reset(); }

private:
    UniqueFd fd_;
};

} // namespace talvenor
