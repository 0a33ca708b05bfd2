#pragma once

#include "prime_file_name.h"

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

// The length of the run's own Prime.txt: what seeding and the appends have written. Every
// append checks it against the file, so that nothing goes into a file that another program
// deleted, replaced or changed.
using FileLength = std::int64_t;

// Creates Prime.txt anew with the seed lines for 2, 3 and 5; length becomes their size.
WriteResult seedPrimeFile(FileLength& length);

// Appends " p \r\n" to the run's own file, whole or not at all: a failed or short write is cut
// back off. A missing file is not created, and a file of another length is not touched.
WriteResult appendPrime(std::int32_t prime, FileLength& length);

// Appends each line with its CR LF, each line whole or not at all, under the same rule.
WriteResult appendLines(const std::string* lines, std::size_t count, FileLength& length);

// Whether Prime.txt is still a regular file of the run's length.
bool isRunFile(FileLength length);

// Plain words for a failure, e.g. "No space left on device".
std::string describe(const WriteResult& result);

// The working directory for messages; never fails.
std::string workingDirectory();

} // namespace talvenor
