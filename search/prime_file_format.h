#pragma once

#include "search/decimal.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// How Prime.txt is written: plain ASCII, every line ending in CR LF. The writer, the reader's
// fast path, the tests' sieve and the benchmarks all take it from here.
namespace talvenor {

// Taken relative to the working directory at each open.
inline constexpr const char* primeFileName = "Prime.txt";

inline constexpr std::string_view lineEnd = "\r\n";

// The first three lines: a space and the digits, no space after them.
inline constexpr std::string_view seedLines = " 2\r\n 3\r\n 5\r\n";

// The longest prime line: a space, ten digits, a space, CR LF.
inline constexpr std::size_t primeLineMax = 14;

// A prime found by the search: a space, the digits, a space, CR LF. Returns its length.
inline std::size_t formatPrimeLine(std::int32_t prime, char* out) {
    std::size_t size = 0;
    out[size++] = ' ';
    size += writeDecimal(prime, out + size);
    out[size++] = ' ';
    out[size++] = lineEnd[0];
    out[size++] = lineEnd[1];
    return size;
}

// Between the digits of one prime line and those of the next.
inline constexpr std::string_view primeLineGap = " \r\n ";

} // namespace talvenor
