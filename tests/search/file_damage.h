#pragma once

#include "tests/common/test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {

inline std::int64_t changedNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Waits until the file system's clock has moved past Prime.txt's last change, so that what a
// test does to the file now shows in its times: the kernel may keep them only to its coarse
// clock tick, and a change within the tick of the run's own write can go unseen.
inline void waitPastLastChange() {
    struct stat prime = {};
    if (::lstat("Prime.txt", &prime) != 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(".clock", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        struct stat probe = {};
        ASSERT_EQ(::fstat(fd, &probe), 0);
        ::close(fd);
        if (changedNs(probe) > changedNs(prime)) {
            ::unlink(".clock");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::unlink(".clock");
    FAIL() << "the file system's clock did not move";
}

// Overwrites the first `from` in Prime.txt with `to`, in place: the same file, the same length
// when both are.
inline void editInPlace(std::string_view from, std::string_view to) {
    const std::string bytes = readFile();
    const int fd = ::open("Prime.txt", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, to.data(), to.size(), static_cast<off_t>(bytes.find(from))),
              static_cast<ssize_t>(to.size()));
    ::close(fd);
}

// The same, then the file's times put back as they were: neither its size nor its times tell
// of the change, on any file system.
inline void editInPlaceKeepingTimes(std::string_view from, std::string_view to) {
    struct stat before = {};
    ASSERT_EQ(::stat("Prime.txt", &before), 0);
    editInPlace(from, to);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Prime.txt", times, 0), 0);
    struct stat after = {};
    ASSERT_EQ(::stat("Prime.txt", &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

} // namespace talvenor::testing
