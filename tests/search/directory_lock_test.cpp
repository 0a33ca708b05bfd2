#include "directory_lock.h"
#include "test_dir.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace talvenor::testing
