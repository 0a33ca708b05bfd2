#include "directory_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace talvenor {

bool DirectoryLock::acquire() {
    release();
    UniqueFd fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return true; // nothing to lock; seeding will say what is wrong
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return errno != EWOULDBLOCK;
    }
    fd_ = std::move(fd);
    return true;
}

} // namespace talvenor
