/*
 * Checks that endRegisteredRun calls the function held by a live RunEnding and hands back its
 * result, and gives nothing before or after that object's scope.
 */
#include "app/run_ending.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace talvenor {
namespace {

// The run is reached while its registration lives, and only then.
TEST(RunEnding, ReachesTheRunForItsScopeOnly) {
    EXPECT_FALSE(endRegisteredRun()) << "nothing registered yet";
    int calls = 0;
    {
        const RunEnding ending([&calls]() -> std::optional<WriteResult> {
            ++calls;
            return WriteResult{WriteResult::Failed::Write, ENOSPC};
        });
        const std::optional<WriteResult> block = endRegisteredRun();
        ASSERT_TRUE(block);
        EXPECT_EQ(block->errnum, ENOSPC);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_FALSE(endRegisteredRun()) << "nothing registered after its scope";
    // Still 1, so the ended registration was not called again.
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace talvenor
