#pragma once

#include "unique_fd.h"

#include <string>

namespace talvenor {

// Who keeps a search from replacing the Prime.txt it found.
enum class Holder {
    Nobody,
    You,   // a file of this user's that starts with the seed lines: another search of theirs
    Other, // another program that may write the file (another user's search among them)
};

// What keeps a second search from replacing the Prime.txt of one under way in the working
// directory: a write lock on the run's own file (an open file description's lock), which only
// a process that may write that file can take, so a user who may only read the directory or
// the file can neither hold nor refuse a search. The lock is the file's, by device and inode,
// however it is reached (a bind mount, another container); the kernel drops it with the
// process, however that ends. While a seeding replaces the file, the old one is held too, so
// that two searches starting at once cannot both replace it.
class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(DirectoryLock&&) = default;
    DirectoryLock& operator=(DirectoryLock&&) = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Holds the Prime.txt that is there now. Nobody when it is held, or when there is nothing
    // there to hold: no file, a link, something that is not a regular file, a file this user
    // may not write, or held only by readers (a file system without locks is gone without).
    // Otherwise who holds it, and the old file is not held.
    Holder acquire();

    // The new file behind fd, open for writing, is held as well from now on.
    void holdNew(int fd);
    // The old file is let go once the new one has its name.
    void releaseOld() { old_.reset(); }
    // Seeded where it is: the old file is the run's own.
    void keepOld() { new_ = std::move(old_); }
    void release() {
        old_.reset();
        new_.reset();
    }

private:
    UniqueFd old_;
    UniqueFd new_;
};

// Whether a search (or another writer) holds the file behind fd, as a seeding holds its file
// from the moment it makes it.
bool isHeldForWriting(int fd);

// "Prime.txt in /home/a/x is in use by another search of yours."
std::string inUseError(Holder holder);

} // namespace talvenor
