#pragma once

// For tests and benchmarks that start a run from a Prime.txt prepared beforehand.

#include "search/file_io.h"
#include "search/prime_file_format.h"
#include "search/search_run.h"

#include <cstdint>

#include <sys/stat.h>

namespace talvenor::testing {

// Takes the file as it is now as the run's own. False when there is none.
inline bool claimPrimeFile(RunFile& file) {
    struct stat st = {};
    if (::stat(primeFileName, &st) != 0) {
        file = {};
        return false;
    }
    file = fileio::stateOf(st);
    return true;
}

// The same, with the numbers in it taken as the ones the run wrote.
inline bool claimRunFile(RunState& state) {
    state.written.clear();
    if (!claimPrimeFile(state.file) || !state.reader.open()) {
        return false;
    }
    // Up to a failure, if any: the run then finds it where it is.
    state.reader.readUntil([&](std::int32_t number) {
        state.written.add(number);
        return number >= WrittenNumbers::largestRoot;
    });
    state.reader.close();
    return true;
}

} // namespace talvenor::testing
