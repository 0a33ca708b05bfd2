/*
 * Turns stat results into the device, inode, size and modification time that a RunFile compares,
 * and writes and syncs through a caller's descriptor. A failed write or sync returns false with
 * its cause in errnum, while stateOf leaves it in errno.
 */
#include "search/file_io.h"

#include "search/raw_syscalls.h"
#include "search/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace talvenor::fileio {

namespace {

std::int64_t nanoseconds(const timespec& t) {
    // Widened before the multiplication, so a narrow time_t cannot overflow it: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

RunFile stateOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<FileLength>(st.st_size), nanoseconds(st.st_mtim)};
}

bool stateOf(int fd, RunFile& file) {
    struct stat st = {};
    if (raw::fstat(fd, &st) != 0) {
        return false;
    }
    file = stateOf(st);
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size, int& errnum) {
    while (size > 0) {
        const ssize_t n = raw::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            errnum = errno;
            return false;
        }
        // A short write is no error: the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncData(int fd, int& errnum) {
    if (::fdatasync(fd) != 0) {
        errnum = errno;
        return false;
    }
    return true;
}

bool syncFile(int fd, int& errnum) {
    if (::fsync(fd) != 0) {
        errnum = errno;
        return false;
    }
    return true;
}

bool syncDirectory(int fd, int& errnum) {
    const UniqueFd directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int result = directory ? ::fsync(directory.get()) : ::syncfs(fd);
    // result is tested first, since errno may still hold the failed open's code after syncfs
    // succeeded.
    if (result != 0 && errno != EINVAL && errno != EROFS) {
        errnum = errno;
        return false;
    }
    return true;
}

} // namespace talvenor::fileio
