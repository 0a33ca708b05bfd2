/*
 * Measures physical memory in bytes through sysconf and the text of /proc/meminfo. The parser
 * takes plain text and does no input of its own, so the query opens the file and passes on what it
 * read.
 */
#include "memory_status.h"

#include <cstdio>

#include <unistd.h>

namespace talvenor {

std::uint64_t memAvailableBytes(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = meminfo.find(key);
    // A match counts only at the start of a line; one inside a longer name is passed over.
    while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') {
        at = meminfo.find(key, at + 1);
    }
    if (at == std::string_view::npos) {
        return 0;
    }
    std::size_t i = at + key.size();
    while (i < meminfo.size() && meminfo[i] == ' ') {
        ++i;
    }
    // "MemAvailable:  2048 kB" gives 2097152; a key without digits gives 0.
    std::uint64_t kib = 0;
    for (; i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9'; ++i) {
        kib = kib * 10 + static_cast<std::uint64_t>(meminfo[i] - '0');
    }
    return kib * 1024; // the kernel reports kB, meaning KiB
}

PhysicalMemory queryPhysicalMemory() {
    const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    PhysicalMemory memory;
    memory.total = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * pageSize;

    char text[8192];
    std::size_t size = 0;
    // If the file can't be opened, size stays 0 and the page count below is used.
    if (std::FILE* file = std::fopen("/proc/meminfo", "re")) {
        size = std::fread(text, 1, sizeof text, file);
        std::fclose(file);
    }
    memory.available = memAvailableBytes({text, size});
    if (memory.available == 0) { // kernels before 3.14 have no MemAvailable
        memory.available = static_cast<std::uint64_t>(::sysconf(_SC_AVPHYS_PAGES)) * pageSize;
    }
    return memory;
}

} // namespace talvenor
