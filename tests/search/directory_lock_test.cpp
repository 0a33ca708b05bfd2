#include "directory_lock.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using DirectoryLockTest = InTempDir;

TEST_F(DirectoryLockTest, OneSearchPerDirectory) {
    DirectoryLock first;
    ASSERT_TRUE(first.acquire());
    DirectoryLock second;
    EXPECT_FALSE(second.acquire());
    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    EXPECT_TRUE(second.acquire()) << "another directory is free";
    second.release();
    std::filesystem::current_path("..");
    first.release();
    EXPECT_TRUE(second.acquire()) << "the lock goes with its holder";
}

TEST_F(DirectoryLockTest, AnotherProgramsLockOnTheDirectoryRefusesTheSearch) {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    DirectoryLock lock;
    EXPECT_FALSE(lock.acquire());
    ::close(fd);
    EXPECT_TRUE(lock.acquire());
}

// A directory the user may write into but not read cannot be opened to lock; it is held all
// the same. Root reads every directory, so as root the check runs as another user.
TEST_F(DirectoryLockTest, HoldsADirectoryThatCannotBeRead) {
    GTEST_FLAG_SET(death_test_style, "fast");
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(".", nobody, nobody), 0);
    }
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
                std::_Exit(2);
            }
            if (::chmod(".", 0300) != 0 || ::open(".", O_RDONLY | O_DIRECTORY) >= 0) {
                std::_Exit(3); // the directory can still be read: nothing is shown
            }
            DirectoryLock first;
            DirectoryLock second;
            const bool held = first.acquire() && !second.acquire();
            ::chmod(".", 0700);
            std::_Exit(held ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(".", 0700);
}

} // namespace
} // namespace talvenor::testing
