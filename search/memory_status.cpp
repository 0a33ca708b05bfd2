/*
 * Gathers the kernel's memory figures in queryPhysicalMemory and passes them to physicalMemory,
 * which makes no system call and so depends on its argument alone. One figure is parsed from the
 * meminfo text, and a page count stands in when that fails.
 */
#include "search/memory_status.h"

#include <cstdio>

#include <unistd.h>

namespace talvenor {

namespace {

// The value of a "Key:   123 kB" line in bytes; false when there is no such line.
bool meminfoBytes(std::string_view meminfo, std::string_view key, std::uint64_t& bytes) {
    std::size_t at = meminfo.find(key);
    // A match counts only at the start of the text or of a line, not inside a longer key.
    while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') {
        at = meminfo.find(key, at + 1);
    }
    if (at == std::string_view::npos) {
        return false;
    }
    std::size_t i = at + key.size();
    while (i < meminfo.size() && meminfo[i] == ' ') {
        ++i;
    }
    std::uint64_t kib = 0;
    bool digits = false;
    for (; i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9'; ++i) {
        kib = kib * 10 + static_cast<std::uint64_t>(meminfo[i] - '0');
        digits = true;
    }
    // With no digits this stores 0 and returns false, and the caller then overwrites it; "2 kB"
    // gives 2048.
    bytes = kib * 1024; // the kernel writes kB and means KiB
    return digits;
}

} // namespace

PhysicalMemory physicalMemory(const KernelMemory& kernel) {
    PhysicalMemory memory;
    memory.total = kernel.physPages * kernel.pageSize;
    if (!meminfoBytes(kernel.meminfo, "MemAvailable:", memory.available)) {
        memory.available = kernel.avPhysPages * kernel.pageSize;
    }
    return memory;
}

PhysicalMemory queryPhysicalMemory() {
    char text[8192];
    std::size_t size = 0;
    if (std::FILE* file = std::fopen("/proc/meminfo", "re")) {
        size = std::fread(text, 1, sizeof text, file);
        std::fclose(file);
    }
    KernelMemory kernel;
    // If the file did not open, size is 0 and the empty view leads to the free page count.
    kernel.meminfo = {text, size};
    kernel.pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    kernel.physPages = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES));
    kernel.avPhysPages = static_cast<std::uint64_t>(::sysconf(_SC_AVPHYS_PAGES));
    return physicalMemory(kernel);
}

} // namespace talvenor
