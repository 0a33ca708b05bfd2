#pragma once

#include <cstdint>
#include <string_view>

namespace talvenor {

struct PhysicalMemory {
    std::uint64_t total = 0;     // bytes
    std::uint64_t available = 0; // bytes
};

// What the kernel tells of physical memory: the text of /proc/meminfo and sysconf's counts.
struct KernelMemory {
    std::string_view meminfo;
    std::uint64_t pageSize = 0;
    std::uint64_t physPages = 0;   // _SC_PHYS_PAGES
    std::uint64_t avPhysPages = 0; // _SC_AVPHYS_PAGES: free pages only, without the caches
};

// Total from the page count; available from MemAvailable, which counts the caches the kernel
// can give back, or from the free pages on kernels before 3.14 that lack it.
PhysicalMemory physicalMemory(const KernelMemory& kernel);

// The figures of this machine, now.
PhysicalMemory queryPhysicalMemory();

} // namespace talvenor
