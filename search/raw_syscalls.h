#pragma once

// The file calls of every pass (the reader's open, pread and close, the append's open, fstat,
// write and close) made straight to the kernel.
//
// This bends the rule that the program calls the C library's own wrappers. glibc's open,
// pread, write and close are cancellation points: in a process with more than one thread, as
// the window's is, each call turns asynchronous cancellation on and off around the system call
// (about 0.08 µs a pass there). The program never cancels a thread, so that buys nothing.
// Each call returns and sets errno just as the wrapper does. Elsewhere than glibc on x86-64
// they are the C library's own calls.

#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__GLIBC__) && defined(__x86_64__)
#include <sys/syscall.h>
#define TALVENOR_RAW_SYSCALLS 1
#else
#define TALVENOR_RAW_SYSCALLS 0
#endif

namespace talvenor::raw {

#if TALVENOR_RAW_SYSCALLS

// Relative to the working directory, as open(2) is; no mode: the search never creates here.
inline int open(const char* path, int flags) {
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags));
}

inline ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::syscall(SYS_pread64, fd, buffer, size, offset);
}

inline ssize_t write(int fd, const void* data, std::size_t size) {
    return ::syscall(SYS_write, fd, data, size);
}

// The kernel's struct stat is glibc's on x86-64.
inline int fstat(int fd, struct stat* st) {
    return static_cast<int>(::syscall(SYS_fstat, fd, st));
}

inline int close(int fd) {
    return static_cast<int>(::syscall(SYS_close, fd));
}

#else

inline int open(const char* path, int flags) {
    return ::open(path, flags);
}

inline ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

inline ssize_t write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

inline int fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}

inline int close(int fd) {
    return ::close(fd);
}

#endif

} // namespace talvenor::raw
