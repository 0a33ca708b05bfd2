#pragma once

#include "unique_fd.h"

namespace talvenor {

// Holds the working directory while it lives, so that only one search at a time owns the
// Prime.txt there. Two holds, either of which refuses a second search: an advisory lock on the
// directory, which holds across containers sharing it, and a socket in the abstract namespace
// named by the directory's device and inode, which needs no access to the directory itself (a
// directory the user may write but not read cannot be opened to lock). The kernel drops both
// with the process, however that ends, and deleting Prime.txt cannot get round them.
class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // False only when something else holds either (another search, another program's lock on
    // the directory, or another hold in this process). What cannot be held at all (no socket,
    // a file system that cannot lock) is gone without.
    bool acquire();
    void release() {
        directory_.reset();
        socket_.reset();
    }

private:
    UniqueFd directory_;
    UniqueFd socket_;
};

} // namespace talvenor
