/*
 * Feeds physicalMemory the text of a meminfo file together with fixed page figures and compares
 * both results exactly. The total comes from the pages in every row; the available figure comes
 * from the MemAvailable line where one can be read, and from the free pages otherwise.
 */
#include "search/memory_status.h"

#include <gtest/gtest.h>

namespace talvenor::testing {
namespace {

struct MemoryCase {
    const char* name;
    const char* meminfo;
    std::uint64_t total;
    std::uint64_t available;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class MemoryFigures : public ::testing::TestWithParam<MemoryCase> {};

// Both figures in bytes, exactly: 6 pages of 4096 in all, 3 of them free.
TEST_P(MemoryFigures, AreByteCounts) {
    const MemoryCase& c = GetParam();
    // The total is 6 * 4096 = 24576 whatever MemTotal says, and the fallback for the available
    // figure is 3 * 4096 = 12288.
    const PhysicalMemory memory = physicalMemory({c.meminfo, 4096, 6, 3});
    EXPECT_EQ(memory.total, c.total);
    EXPECT_EQ(memory.available, c.available);
}

INSTANTIATE_TEST_SUITE_P(
    Meminfo, MemoryFigures,
    ::testing::Values(
        MemoryCase{"MemAvailableInKibibytes",
                   "MemTotal:       24000000 kB\nMemFree:        1 kB\nMemAvailable:   3 kB\n",
                   24576, 3072},
        MemoryCase{"AboveFourGibibytes", "MemAvailable:   8388608 kB\n", 24576, 8ull << 30},
        MemoryCase{"NoMemAvailableFallsBackToFreePages", "MemTotal: 24 kB\nMemFree: 12 kB\n", 24576,
                   12288},
        MemoryCase{"OnlyAtTheStartOfALine", "XMemAvailable: 5 kB\n", 24576, 12288},
        MemoryCase{"KeyWithoutDigits", "MemAvailable: kB\n", 24576, 12288},
        MemoryCase{"Empty", "", 24576, 12288}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace talvenor::testing
