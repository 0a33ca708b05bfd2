#include "directory_lock.h"

#include "file_io.h"
#include "prime_file_format.h"
#include "prime_list_file.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor {

using fileio::sameFile;

namespace {

struct flock wholeFile(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Prime.txt opened for writing where this user may (a write lock needs it), else for reading,
// which still tells who holds it. Never through a link, and never waiting on a FIFO.
UniqueFd openNamed(bool& writable) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    writable = true;
    for (const int access : {O_RDWR, O_WRONLY}) {
        UniqueFd fd(::open(primeFileName, access | flags));
        if (fd) {
            return fd;
        }
    }
    writable = false;
    return UniqueFd(::open(primeFileName, O_RDONLY | flags));
}

// Whether the file is as a search of this user's makes it: theirs, the seed lines first.
bool isYourRunFile(int fd, const struct stat& st) {
    if (st.st_uid != ::geteuid()) {
        return false;
    }
    char start[seedLines.size()];
    const ssize_t n = ::pread(fd, start, sizeof start, 0);
    return n < 0 || std::string_view(start, static_cast<std::size_t>(n)) == seedLines;
}

} // namespace

Holder DirectoryLock::acquire() {
    old_.reset();
    // Tried again only when the file was replaced while it was being locked.
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat named = {};
        if (::lstat(primeFileName, &named) != 0 || !S_ISREG(named.st_mode)) {
            return Holder::Nobody; // no search holds what is not a regular file
        }
        bool writable = false;
        UniqueFd fd = openNamed(writable);
        struct stat opened = {};
        if (!fd || ::fstat(fd.get(), &opened) != 0) {
            return Holder::Nobody; // nothing this user could hold or ask about
        }
        if (!sameFile(opened, named)) {
            continue;
        }
        struct flock lock = wholeFile(F_WRLCK);
        if (writable) {
            if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) {
                struct stat now = {};
                if (::lstat(primeFileName, &now) == 0 && sameFile(now, opened)) {
                    old_ = std::move(fd);
                    return Holder::Nobody;
                }
                continue;
            }
            if (errno != EAGAIN && errno != EACCES) {
                return Holder::Nobody; // a file system without locks
            }
        }
        lock = wholeFile(F_WRLCK);
        if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) {
            return Holder::Nobody;
        }
        if (lock.l_type == F_UNLCK) {
            if (writable) {
                continue; // let go in between
            }
            return Holder::Nobody;
        }
        if (lock.l_type == F_RDLCK) {
            return Holder::Nobody; // readers' locks: a search holds its file to write
        }
        return isYourRunFile(fd.get(), opened) ? Holder::You : Holder::Other;
    }
    return Holder::Nobody;
}

bool isHeldForWriting(int fd) {
    struct flock lock = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

void DirectoryLock::holdNew(int fd) {
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        // A second descriptor of the same open file keeps its lock once the seeding closes fd.
        new_ = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
}

std::string inUseError(Holder holder) {
    return std::string(primeFileName) + " in " + workingDirectory() + " is in use by " +
           (holder == Holder::You ? "another search of yours." : "another program.");
}

} // namespace talvenor
