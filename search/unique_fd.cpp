/*
 * Closes an owned descriptor, with the error dropped or reported.
 */
#include "search/unique_fd.h"

#include "search/raw_syscalls.h"

#include <cerrno>

namespace talvenor {

namespace detail {
int (*closeFile)(int fd) = raw::close;
} // namespace detail

void UniqueFd::reset() {
    if (fd_ >= 0) {
        raw::close(fd_);
        fd_ = -1;
    }
}

bool UniqueFd::close(int& errnum) {
    if (fd_ < 0) {
        return true;
    }
    // Cleared before the close, so that the destructor cannot close the same number again.
    const int fd = std::exchange(fd_, -1);
    if (detail::closeFile(fd) != 0 && errno != EINTR) {
        errnum = errno;
        return false;
    }
    return true;
}

} // namespace talvenor
