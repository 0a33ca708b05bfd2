/*
 * Takes two holds on the current directory without waiting, first a bound socket name and then a
 * flock, and refuses as soon as either turns out to be taken. Both descriptors stay in locals
 * until the end and move into the members together, so a refusal leaves the object holding
 * nothing.
 */
#include "directory_lock.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace talvenor {

namespace {

// The socket's name: a NUL, then "talvenor/" and the directory's device and inode.
UniqueFd holdName(const struct stat& directory, bool& taken) {
    taken = false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return {};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "talvenor/%llx:%llx",
                      static_cast<unsigned long long>(directory.st_dev),
                      static_cast<unsigned long long>(directory.st_ino));
    // Every byte the length covers belongs to an abstract name, so it must stop after the last
    // digit; the 1 counts the leading NUL.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        taken = errno == EADDRINUSE;
        return {};
    }
    return fd;
}

} // namespace

bool DirectoryLock::acquire() {
    // This object's own socket would otherwise make a second call fail with EADDRINUSE.
    release();
    struct stat here = {};
    if (::stat(".", &here) != 0) {
        return true; // nothing to hold; seeding will say what is wrong
    }
    bool taken = false;
    UniqueFd socket = holdName(here, taken);
    if (taken) {
        return false;
    }
    UniqueFd directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory && ::flock(directory.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        directory.reset(); // a file system that cannot lock
    }
    directory_ = std::move(directory);
    socket_ = std::move(socket);
    return true;
}

} // namespace talvenor
