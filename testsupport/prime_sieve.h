#pragma once

// Independent of the code under test but for the file's format, and of any test framework:
// shared by the unit tests, the end-to-end checker and the benchmarks.

#include "search/prime_file_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvenor::testing {

// Primes up to n by the sieve of Eratosthenes.
inline std::vector<int> sievePrimes(int n) {
    std::vector<bool> composite(static_cast<std::size_t>(n) + 1);
    std::vector<int> primes;
    for (int i = 2; i <= n; ++i) {
        if (!composite[static_cast<std::size_t>(i)]) {
            primes.push_back(i);
            for (long long j = 1LL * i * i; j <= n; j += i) {
                composite[static_cast<std::size_t>(j)] = true;
            }
        }
    }
    return primes;
}

// Whether each number of [first, first + count) is prime, by the primes up to its root.
inline std::vector<bool> sieveWindow(std::int64_t first, std::int64_t count) {
    std::vector<bool> prime(static_cast<std::size_t>(count), true);
    std::int64_t root = 1;
    while ((root + 1) * (root + 1) <= first + count) {
        ++root;
    }
    for (int p : sievePrimes(static_cast<int>(root))) {
        std::int64_t start = (first + p - 1) / p * p;
        if (start < std::int64_t{p} * p) {
            start = std::int64_t{p} * p;
        }
        for (std::int64_t m = start; m < first + count; m += p) {
            prime[static_cast<std::size_t>(m - first)] = false;
        }
    }
    for (std::int64_t n = first; n < 2 && n < first + count; ++n) {
        prime[static_cast<std::size_t>(n - first)] = false;
    }
    return prime;
}

// Lines without their CR LF. partial is set to where a last line without one starts.
inline std::vector<std::string> splitCrlf(std::string_view bytes, std::size_t* partial = nullptr) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find(lineEnd, start);
        if (end == std::string_view::npos) {
            if (partial != nullptr) {
                *partial = start;
            }
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return lines;
}

// A line of Prime.txt without its CR LF: " 5" for a seed, " 7 " for a prime found.
inline std::string primeLine(int p) {
    if (p <= 5) { // piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + to_string
        std::string seed(1, ' ');
        seed += std::to_string(p);
        return seed;
    }
    char line[primeLineMax];
    return {line, formatPrimeLine(p, line) - lineEnd.size()};
}

// The lines of Prime.txt for the seeds and the primes after them, up to n.
inline std::vector<std::string> primeFileLines(int n) {
    std::vector<std::string> lines;
    for (int p : sievePrimes(n)) {
        lines.push_back(primeLine(p));
    }
    return lines;
}

// The three lines every Prime.txt starts with, with CR LF.
inline constexpr std::string_view seedBytes = seedLines;

// The nine lines of the summary block without their CR LF, for the counts and the whole
// seconds given.
inline std::vector<std::string> summaryBlockLines(std::string_view tested, std::string_view found,
                                                  long seconds) {
    return {"",
            "/*",
            "Computed with 'Talvenor'",
            "(C) 2026 Talvenor",
            "",
            "Tested " + std::string(tested) + " numbers.",
            "Found " + std::string(found) + " prime numbers.",
            "Elapsed time to compute: " + std::to_string(seconds) + " seconds (" +
                std::to_string(seconds / 3600) + " hours).",
            "*/"};
}

// The bytes of Prime.txt for the seeds and the primes after them, up to n, with CR LF.
inline std::string primeFileBytes(int n) {
    std::string bytes;
    for (const std::string& line : primeFileLines(n)) {
        bytes += line;
        bytes += lineEnd;
    }
    return bytes;
}

} // namespace talvenor::testing
