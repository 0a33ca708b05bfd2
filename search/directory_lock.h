#pragma once

#include "search/unique_fd.h"

#include <string>

namespace talvenor {

// Who keeps a search from replacing the Prime.txt it found.
enum class Holder {
    Nobody,
    You,   // another search of this user's
    Other, // another program, or another user's search
};

// What keeps a second search from replacing the Prime.txt of one under way in the working
// directory, while no other user who could not write there anyway can hold a search back.
//
// A search holds an exclusive flock on the directory. Any user who may read the directory can
// take one too, so a flock that is not the search's own is looked through (/proc/locks names
// the process): it counts only when it is held by a process of this user's that has the
// directory open, by root, or by the user whose search made the Prime.txt there. A flock held
// by anyone else is passed over, and the search holds a write lock (an open file
// description's lock) on its own Prime.txt instead, which only a process that may write that
// file can take; so it does where the directory cannot be read or locked. That lock is the
// second choice because every close of the file then has the kernel look at its locks, and the
// search closes the file twice for every candidate.
//
// While a seeding replaces the file, the old one is write-locked too, so that two searches
// starting at once cannot both replace it. Every lock is the directory's or the file's, by
// device and inode, however they are reached (a bind mount, another container), and the
// kernel drops it with the process, however that ends.
class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(DirectoryLock&&) = default;
    DirectoryLock& operator=(DirectoryLock&&) = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Holds the directory and the Prime.txt there now: Nobody when held (or when there is
    // nothing this user can hold). Otherwise who holds it, and nothing is held.
    Holder acquire();
    // Holds the Prime.txt there now, again (after another has come in its place); the same
    // answers.
    Holder holdCurrent();

    // The new file behind fd, open for writing, is held from now on, where the directory is
    // not.
    void holdNew(int fd);
    // The old file is let go once the new one has its name.
    void releaseOld() { old_.reset(); }
    // Seeded where it is: the old file is the run's own.
    void keepOld();
    void release() {
        old_.reset();
        new_.reset();
        directory_.reset();
    }

private:
    UniqueFd directory_;
    UniqueFd old_;
    UniqueFd new_;
};

// Whether a search (or another writer) holds the file behind fd, as a seeding holds its file
// from the moment it makes it, where the directory cannot be held.
bool isHeldForWriting(int fd);

// "Prime.txt in /home/a/x is in use by another search of yours."
std::string inUseError(Holder holder);

} // namespace talvenor
