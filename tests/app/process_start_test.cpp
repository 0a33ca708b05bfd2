/*
 * Checks two things a process does for itself at its start: reopening standard streams it was
 * given closed, and living through a write past a file-size limit. Each case runs in a forked
 * child, because closed streams and lowered limits would otherwise stay with the test runner. The
 * child gives its verdict by exit status alone, which the parent collects with waitpid and turns
 * into an expectation.
 */
#include "app/process_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor {
namespace {

// st_rdev names a device only for device files, hence the S_ISCHR check beside the comparison.
bool isDevNull(int fd) {
    struct stat opened = {};
    struct stat devNull = {};
    return ::fstat(fd, &opened) == 0 && ::stat("/dev/null", &devNull) == 0 &&
           opened.st_rdev == devNull.st_rdev && S_ISCHR(opened.st_mode);
}

// In a child, with the given standard streams closed: each comes back as /dev/null, the others
// are left as they were, and the next file opened gets a number above them.
TEST(StandardStreams, ClosedOnesAreReopenedOnDevNull) {
    // Bit n stands for descriptor n: 0b101 closes 0 and 2 and leaves 1 open.
    for (const unsigned closed : {0b001u, 0b100u, 0b010u, 0b111u, 0b101u}) {
        SCOPED_TRACE(closed);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            struct stat before[3]{};
            for (int fd = 0; fd < 3; ++fd) {
                ::fstat(fd, &before[fd]);
                if ((closed & (1u << fd)) != 0) {
                    ::close(fd);
                }
            }
            reopenClosedStandardStreams();
            int wrong = 0;
            for (int fd = 0; fd < 3; ++fd) {
                struct stat now = {};
                if ((closed & (1u << fd)) != 0) {
                    wrong += isDevNull(fd) ? 0 : 1;
                } else if (::fstat(fd, &now) != 0 || now.st_ino != before[fd].st_ino) {
                    wrong += 1;
                }
            }
            // open returns the lowest free number, so a value above 2 shows that 0 to 2 are all
            // taken.
            const int next = ::open("/dev/null", O_RDONLY);
            ::_exit(wrong == 0 && next > 2 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Past a file-size limit the write fails and the process lives on.
TEST(FileSizeSignal, AWritePastTheLimitFailsInstead) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ignoreFileSizeSignal();
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        char path[] = "/tmp/talvenor-fsize-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        // With 20 bytes against a limit of 10, the first write stops short at 10. The second
        // starts at the limit and fails with EFBIG, where SIGXFSZ would by default end the
        // process.
        const std::string bytes(20, 'x');
        const ssize_t first = ::write(fd, bytes.data(), bytes.size());
        const ssize_t second = ::write(fd, bytes.data(), bytes.size());
        ::_exit(first == 10 && second == -1 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "exit status");
}

} // namespace
} // namespace talvenor
