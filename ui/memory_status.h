#pragma once

#include <cstdint>
#include <string_view>

namespace talvenor {

struct PhysicalMemory {
    std::uint64_t total = 0;     // bytes
    std::uint64_t available = 0; // bytes
};

// Total from the kernel's page count, available from MemAvailable in /proc/meminfo.
PhysicalMemory queryPhysicalMemory();

// MemAvailable of a /proc/meminfo text in bytes; 0 when it has none.
std::uint64_t memAvailableBytes(std::string_view meminfo);

} // namespace talvenor
