#pragma once

#include "search/prime_file_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvenor {

// Which part of a write operation failed, with the system's errno.
struct [[nodiscard]] WriteResult {
    enum class Failed {
        Nothing,
        Open,
        Write,
        Close,
        Foreign, // Prime.txt is gone, or no longer holds just what this run wrote
    };
    Failed failed = Failed::Nothing;
    int errnum = 0;
    bool ok() const { return failed == Failed::Nothing; }
};

using FileLength = std::int64_t;

// The run's own Prime.txt: which file it is, and how the run's last write left it. Every
// append compares it with the file first, so that nothing goes into a file that another
// program deleted, replaced, rewrote or changed in place, even to the same length.
struct RunFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileLength size = -1; // below 0: the run has no file (not seeded, or closed by its block)
    // Not the change time: a chmod or a backup's hard link leaves the contents the run's.
    std::int64_t modifiedNs = 0;
    bool operator==(const RunFile&) const = default;
};

// Appends " p \r\n" to the run's own file, whole or not at all: a failed or short write is cut
// back off. A missing file is not created, and a file that is not the run's is not touched.
WriteResult appendPrime(std::int32_t prime, RunFile& file);

// Appends the lines, each with its CR LF, all of them or none, under the same rule, and only
// returns once they are on the disk (fdatasync): they are what the run says is done. A sync
// that fails is a failed write, and the lines are cut back off.
WriteResult appendLines(const std::string* lines, std::size_t count, RunFile& file);

// Whether Prime.txt is still the run's own file, as its last write left it.
bool isRunFile(const RunFile& file);

// Plain words for a failure, e.g. "No space left on device".
std::string describe(const WriteResult& result);

// The working directory for messages; never fails.
std::string workingDirectory();

} // namespace talvenor
