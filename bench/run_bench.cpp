// The search across a whole run, 7 to 2147483647: times windows of candidates at 10^6, 10^7,
// 10^8, 10^9 and just below 2^31, each from a prepared Prime.txt holding the true primes up to
// a little above the root of the window's top, and integrates them into the hours of a run.
// Beside each window, the limits of the design on the same candidates: the system calls alone
// (the same opens and closes, one read of the exact prefix, the appends with their checks), the
// divisions alone on numbers already in memory, and a plain scan of the bytes the search parses.
// Each window's verdicts are checked against a sieve. usage: run_bench [CANDIDATES_PER_WINDOW
// [ROUNDS]]   (a Release build; the best of the rounds)
#include "null_window.h"
#include "prime_list_file.h"
#include "prime_reader.h"
#include "prime_sieve.h"
#include "search_run.h"
#include "trial_division.h"
#include "window_ops.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using talvenor::testing::primeLine;
using talvenor::testing::sievePrimes;
using talvenor::testing::sieveWindow;

using talvenor::bench::NullWindow;

template <typename F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fileText() {
    std::ifstream in("Prime.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Prefix {
    std::string bytes;                // the seed and prime lines
    std::vector<int> primes;          // the same numbers
    std::vector<std::size_t> needEnd; // bytes to read to have primes[i] and the byte after it
};

Prefix makePrefix(std::int64_t top) {
    const int root = static_cast<int>(std::sqrt(static_cast<double>(top))) + 2;
    Prefix prefix;
    for (int p : sievePrimes(root + 200)) {
        const std::string digits = std::to_string(p);
        prefix.primes.push_back(p);
        prefix.needEnd.push_back(prefix.bytes.size() + 1 + digits.size() + 1);
        prefix.bytes += primeLine(p);
        prefix.bytes += talvenor::lineEnd;
    }
    return prefix;
}

// Index of the divisor at which trial division of c stops.
std::size_t lastDivisor(const Prefix& prefix, std::int32_t c) {
    const std::int32_t limit = talvenor::roundedRoot(c);
    std::size_t i = 0;
    while (c % prefix.primes[i] != 0 && prefix.primes[i] < limit) {
        ++i;
    }
    return i;
}

struct Row {
    std::int64_t from = 0;
    double search = 0;      // µs per candidate
    double primeSearch = 0; // µs per prime candidate
    double bytesPerPrime = 0;
    double neededPerPrime = 0;
    double readsPerPrime = 0;
    double syscalls = 0; // µs per candidate, the limits
    double divide = 0;
    double scan = 0;
    bool verdictsRight = false;
};

// One of a row's costs.
using RowCost = double Row::*;

Row measure(std::int64_t from, int count) {
    Row row;
    row.from = from;
    const std::int64_t top = from + 2 * (count - 1);
    const Prefix prefix = makePrefix(top);
    { std::ofstream("Prime.txt", std::ios::binary | std::ios::trunc) << prefix.bytes; }

    // The search itself, from the prepared file.
    NullWindow window(count);
    talvenor::RunState state;
    state.candidate = static_cast<std::int32_t>(from - 2);
    talvenor::claimPrimeFile(state.file);
    row.search = seconds([&] { talvenor::searchLoop(window, state); }) * 1e6 / count;

    // Its verdicts against the sieve's.
    const std::vector<bool> sieved = sieveWindow(from, top - from + 1);
    std::vector<std::int32_t> primes;
    for (std::int64_t n = from; n <= top; n += 2) {
        if (sieved[static_cast<std::size_t>(n - from)]) {
            primes.push_back(static_cast<std::int32_t>(n));
        }
    }
    std::string expected = prefix.bytes;
    for (std::int32_t p : primes) {
        expected += primeLine(p);
        expected += talvenor::lineEnd;
    }
    // The last window ends with the last candidate rather than by a stop.
    const bool ended = state.reason == talvenor::EndReason::Stopped ||
                       (top == 2147483647 && state.reason == talvenor::EndReason::CandidateLimit);
    row.verdictsRight = ended && fileText() == expected &&
                        state.foundCount == static_cast<std::int32_t>(primes.size());

    // Prime candidates alone, with the reader as the run leaves it.
    { std::ofstream("Prime.txt", std::ios::binary | std::ios::trunc) << prefix.bytes; }
    talvenor::PrimeReader reader;
    talvenor::TrialState trial;
    talvenor::ReadFailure why;
    [[maybe_unused]] const auto warm = talvenor::testCandidate(primes.back(), trial, reader, why);
    std::uint64_t bytes = 0, needed = 0, reads = 0;
    row.primeSearch = seconds([&] {
                          for (std::int32_t p : primes) {
                              [[maybe_unused]] const auto v =
                                  talvenor::testCandidate(p, trial, reader, why);
                              bytes += reader.bytesRead();
                              reads += static_cast<std::uint64_t>(reader.reads());
                          }
                      }) *
                      1e6 / static_cast<double>(primes.size());
    std::vector<std::size_t> stops;
    for (std::int64_t n = from; n <= top; n += 2) {
        stops.push_back(lastDivisor(prefix, static_cast<std::int32_t>(n)));
    }
    for (std::int32_t p : primes) {
        needed += prefix.needEnd[lastDivisor(prefix, p)];
    }
    row.bytesPerPrime = double(bytes) / double(primes.size());
    row.neededPerPrime = double(needed) / double(primes.size());
    row.readsPerPrime = double(reads) / double(primes.size());

    // The system calls alone: the same opens and closes, one read of the exact prefix, and
    // the appends of the primes.
    static char buffer[talvenor::PrimeReader::bufferSize];
    constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME; // as the reader's
    std::size_t prime = 0;
    row.syscalls = seconds([&] {
                       for (std::size_t k = 0; k < stops.size(); ++k) {
                           const int fd = ::open("Prime.txt", readFlags);
                           if (::read(fd, buffer, prefix.needEnd[stops[k]]) <= 0) {
                               std::abort();
                           }
                           ::close(fd);
                           const std::int64_t n = from + 2 * static_cast<std::int64_t>(k);
                           if (prime < primes.size() && primes[prime] == n) {
                               ++prime;
                               char line[talvenor::primeLineMax];
                               const auto size = static_cast<ssize_t>(
                                   talvenor::formatPrimeLine(static_cast<std::int32_t>(n), line));
                               const int out = ::open("Prime.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
                               struct stat st = {};
                               ::fstat(out, &st); // the file is still the run's
                               if (::write(out, line, static_cast<std::size_t>(size)) != size) {
                                   std::abort();
                               }
                               ::fstat(out, &st); // how the write left it
                               ::close(out);
                           }
                       }
                   }) *
                   1e6 / count;

    // The divisions alone, on numbers already in memory, and a plain scan of the bytes parsed.
    volatile std::uint32_t sink = 0;
    row.divide = seconds([&] {
                     for (std::size_t k = 0; k < stops.size(); ++k) {
                         const auto n = static_cast<std::uint32_t>(from + 2 * std::int64_t(k));
                         std::uint32_t r = 1;
                         for (std::size_t i = 0; i <= stops[k]; ++i) {
                             r += n % static_cast<std::uint32_t>(prefix.primes[i]);
                         }
                         sink = sink + r;
                     }
                 }) *
                 1e6 / count;
    row.scan = seconds([&] {
                   for (std::size_t k = 0; k < stops.size(); ++k) {
                       const char* p = prefix.bytes.data();
                       const char* end = p + prefix.needEnd[stops[k]];
                       std::uint32_t lines = 0;
                       for (; p != end; ++p) {
                           lines += *p == '\n';
                       }
                       sink = sink + lines;
                   }
               }) *
               1e6 / count;
    return row;
}

// Hours of a whole run from per-candidate costs at the windows: linear in log n between them,
// flat beyond the first and the last.
double wholeRunHours(const std::vector<Row>& rows, RowCost cost) {
    constexpr double first = 7, last = 2147483647;
    constexpr int steps = 4000;
    double micros = 0;
    for (int i = 0; i < steps; ++i) {
        const double a = first * std::pow(last / first, double(i) / steps);
        const double b = first * std::pow(last / first, double(i + 1) / steps);
        const double mid = std::sqrt(a * b);
        double c = rows.front().*cost;
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
            const double x0 = std::log(double(rows[k].from)),
                         x1 = std::log(double(rows[k + 1].from));
            const double x = std::log(mid);
            if (x >= x0 && x <= x1) {
                c = rows[k].*cost + (rows[k + 1].*cost - rows[k].*cost) * (x - x0) / (x1 - x0);
            }
        }
        if (mid > double(rows.back().from)) {
            c = rows.back().*cost;
        }
        micros += c * (b - a) / 2; // odd candidates only
    }
    return micros / 1e6 / 3600;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("talvenor-run-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    const std::int64_t top = 2147483647;
    const std::int64_t starts[] = {1000001, 10000001, 100000001, 1000000001, top - 2 * (count - 1)};
    std::vector<Row> rows;
    for (std::int64_t from : starts) {
        Row best = measure(from, count);
        for (int round = 1; round < rounds; ++round) {
            const Row r = measure(from, count);
            best.verdictsRight = best.verdictsRight && r.verdictsRight;
            for (RowCost m :
                 {&Row::search, &Row::primeSearch, &Row::syscalls, &Row::divide, &Row::scan}) {
                best.*m = std::min(best.*m, r.*m);
            }
        }
        rows.push_back(best);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    std::printf("%d candidates a window, best of %d rounds; µs per candidate unless marked; "
                "limits on the same candidates\n",
                count, rounds);
    std::printf("%-12s %8s %8s %16s %6s | %8s %8s %8s %8s %s\n", "from", "search", "prime",
                "bytes/prime", "reads", "syscalls", "divide", "scan", "floor", "verdicts");
    bool right = true;
    for (const Row& r : rows) {
        right = right && r.verdictsRight;
        std::printf("%-12lld %8.2f %8.2f %7.0f (%6.0f) %6.2f | %8.2f %8.2f %8.2f %8.2f %s\n",
                    static_cast<long long>(r.from), r.search, r.primeSearch, r.bytesPerPrime,
                    r.neededPerPrime, r.readsPerPrime, r.syscalls, r.divide, r.scan,
                    r.syscalls + r.divide + r.scan, r.verdictsRight ? "= sieve" : "WRONG");
    }
    std::vector<Row> floors = rows;
    for (Row& r : floors) {
        r.search = r.syscalls + r.divide + r.scan;
    }
    std::printf("prime: a prime candidate alone; bytes/prime: read (needed); floor: syscalls + "
                "divide + scan\n");
    std::printf("whole run: %.2f hours (floor %.2f)\n", wholeRunHours(rows, &Row::search),
                wholeRunHours(floors, &Row::search));
    return right ? 0 : 1;
}
