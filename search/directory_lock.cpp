#include "search/directory_lock.h"

#include "search/file_io.h"
#include "search/prime_file_format.h"
#include "search/prime_list_file.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

std::string procPath(pid_t pid, const char* what) {
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// The process's effective user, from its status; false when it cannot be told.
bool effectiveUser(pid_t pid, uid_t& uid) {
    std::ifstream status(procPath(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Uid:")) {
            std::istringstream fields(line.substr(4));
            unsigned long real = 0;
            unsigned long effective = 0;
            if (fields >> real >> effective) {
                uid = static_cast<uid_t>(effective);
                return true;
            }
            return false;
        }
    }
    return false;
}

// Whether one of the process's descriptors is the directory (a process that merely got the
// number of one that held it is not holding it).
bool hasOpen(pid_t pid, const struct stat& directory) {
    const std::string fds = procPath(pid, "fd");
    DIR* listing = ::opendir(fds.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st = {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(listing), entry->d_name, &st, 0) == 0 &&
            S_ISDIR(st.st_mode) && sameFile(st, directory)) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::string executable(const std::string& link) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The processes that /proc/locks says hold a flock on an inode of that number. Not by device
// too: it names the file system's, which a btrfs subvolume's stat does not give.
std::vector<pid_t> flockHolders(ino_t inode) {
    std::vector<pid_t> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, type, kind, access, where;
        long pid = 0;
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's has "->" after the
        // number.
        if (!(fields >> number >> type) || type != "FLOCK" ||
            !(fields >> kind >> access >> pid >> where) || pid <= 0) {
            continue;
        }
        const std::size_t colon = where.rfind(':');
        if (colon != std::string::npos && where.substr(colon + 1) == std::to_string(inode)) {
            holders.push_back(static_cast<pid_t>(pid));
        }
    }
    return holders;
}

// Who holds a flock on the directory, as far as it counts: a process of this user's that has
// it open (another search of theirs, or another program), root, or the user whose search made
// the Prime.txt there. Anyone else's flock (a user who may only read the directory) does not.
Holder whoHoldsTheDirectory(const struct stat& directory) {
    struct stat file = {};
    const bool hasFile = ::lstat(primeFileName, &file) == 0;
    Holder found = Holder::Nobody;
    for (const pid_t pid : flockHolders(directory.st_ino)) {
        uid_t uid = 0;
        if (!effectiveUser(pid, uid)) {
            continue;
        }
        if (uid == ::geteuid()) {
            if (hasOpen(pid, directory)) {
                const std::string mine = executable("/proc/self/exe");
                return !mine.empty() && executable(procPath(pid, "exe")) == mine ? Holder::You
                                                                                 : Holder::Other;
            }
        } else if (uid == 0 || (hasFile && file.st_uid == uid)) {
            found = Holder::Other;
        }
    }
    return found;
}

} // namespace

Holder DirectoryLock::holdCurrent() {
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

Holder DirectoryLock::acquire() {
    release();
    if (const Holder onFile = holdCurrent(); onFile != Holder::Nobody) {
        return onFile;
    }
    UniqueFd directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat here = {};
    if (!directory || ::fstat(directory.get(), &here) != 0) {
        return Holder::Nobody; // not to be read: the run's file is held instead
    }
    if (::flock(directory.get(), LOCK_EX | LOCK_NB) == 0) {
        directory_ = std::move(directory);
        return Holder::Nobody;
    }
    if (errno != EWOULDBLOCK) {
        return Holder::Nobody; // a file system without flock: the run's file instead
    }
    const Holder holder = whoHoldsTheDirectory(here);
    if (holder != Holder::Nobody) {
        old_.reset();
    }
    return holder; // held by readers only: the run's file is held instead
}

void DirectoryLock::holdNew(int fd) {
    if (directory_) {
        return;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        // A second descriptor of the same open file keeps its lock once the seeding closes fd.
        new_ = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
}

void DirectoryLock::keepOld() {
    if (directory_) {
        old_.reset();
    } else {
        new_ = std::move(old_);
    }
}

bool isHeldForWriting(int fd) {
    struct flock lock = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

std::string inUseError(Holder holder) {
    return std::string(primeFileName) + " in " + workingDirectory() + " is in use by " +
           (holder == Holder::You ? "another search of yours." : "another program.");
}

} // namespace talvenor
