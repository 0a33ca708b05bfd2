#pragma once

#include "search/prime_list_file.h"

#include <cstddef>

#include <sys/stat.h>

// The few system calls every write to Prime.txt goes through.
namespace talvenor::fileio {

// Whether the two are one file.
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Which file it is and how its last write left it, as RunFile compares it.
RunFile stateOf(const struct stat& st);

// How the file behind fd is now; false (errno set) when it cannot be told.
bool stateOf(int fd, RunFile& file);

// Writes all of it, or reports why not.
bool writeAll(int fd, const char* data, std::size_t size, int& errnum);

// What was written to the file behind fd is on the disk (fdatasync), or errnum says why not.
bool syncData(int fd, int& errnum);
// The same, with the file's own attributes (fsync): for a file that is new.
bool syncFile(int fd, int& errnum);
// The names in the working directory are on the disk (fsync of the directory), so that a
// rename survives a power cut. Where the directory cannot be opened (the user may write it but
// not read it), the whole file system of fd is synced instead. A file system that cannot sync
// a directory is not an error.
bool syncDirectory(int fd, int& errnum);

} // namespace talvenor::fileio
