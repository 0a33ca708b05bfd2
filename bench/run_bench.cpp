// The search across a whole run, 7 to 2147483647: times windows of candidates at 10^6, 10^7,
// 10^8, 10^9 and just below 2^31, each from a prepared Prime.txt holding the true primes up to
// a little above the root of the window's top, and integrates them into the hours of a run.
// Beside each window, the limits of the design on the same candidates: the system calls alone
// (the same opens and closes, one read of the exact prefix, the appends with their checks), the
// divisions alone on numbers already in memory, and a plain scan of the bytes the search parses.
// Each window's verdicts are checked against a sieve. The search and its floor are timed in
// paired rounds, each first in turn, and each window's ratio is the median of the rounds'.
// Then what the reader's check of what it reads costs, and what a pass's system calls cost
// through glibc's wrappers and straight to the kernel, with one thread and with two.
// usage: run_bench --help
#include "bench/bench_dir.h"
#include "bench/null_window.h"
#include "search/prime_file_format.h"
#include "search/prime_list_file.h"
#include "search/prime_reader.h"
#include "search/raw_syscalls.h"
#include "search/search_run.h"
#include "search/trial_division.h"
#include "search/window_ops.h"
#include "testsupport/claimed_file.h"
#include "testsupport/prime_sieve.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using talvenor::testing::primeLine;
using talvenor::testing::sievePrimes;
using talvenor::testing::sieveWindow;

using talvenor::primeFileName;
using talvenor::bench::NullWindow;

template <typename F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fileText(const char* path = primeFileName) {
    std::ifstream in(path, std::ios::binary);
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

// A window of candidates and what is known of them beforehand.
struct Window {
    std::int64_t from = 0;
    std::int64_t top = 0;
    int count = 0;
    Prefix prefix;
    std::vector<std::int32_t> primes; // the window's primes, by the sieve
    std::vector<std::size_t> stops;   // per candidate, the divisor its test stops at
    std::string expected;             // Prime.txt after the search of the window
};

Window prepareWindow(std::int64_t from, int count) {
    Window w;
    w.from = from;
    w.count = count;
    w.top = from + 2 * (count - 1);
    w.prefix = makePrefix(w.top);
    const std::vector<bool> sieved = sieveWindow(from, w.top - from + 1);
    for (std::int64_t n = from; n <= w.top; n += 2) {
        if (sieved[static_cast<std::size_t>(n - from)]) {
            w.primes.push_back(static_cast<std::int32_t>(n));
        }
        w.stops.push_back(lastDivisor(w.prefix, static_cast<std::int32_t>(n)));
    }
    w.expected = w.prefix.bytes;
    for (std::int32_t p : w.primes) {
        w.expected += primeLine(p);
        w.expected += talvenor::lineEnd;
    }
    return w;
}

void writePrefix(const Window& w, const char* path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << w.prefix.bytes;
}

// One round's figures for a window, µs per candidate unless marked.
struct Row {
    std::int64_t from = 0;
    double search = 0;
    double syscalls = 0; // the limits
    double divide = 0;
    double scan = 0;
    // What the reader's check of what it reads adds to the candidates' tests alone, chunk by
    // chunk: with it less without it.
    std::vector<double> checkCosts;
    double primeSearch = 0; // µs per prime candidate
    double bytesPerPrime = 0;
    double neededPerPrime = 0;
    double readsPerPrime = 0;
    bool verdictsRight = false;
    double floor() const { return syscalls + divide + scan; }
};

// One of a row's costs.
using RowCost = double Row::*;

// The search itself, from the prepared file, over candidates [first, end) of the window.
double timeSearch(talvenor::RunState& state, std::size_t first, std::size_t end) {
    NullWindow window(static_cast<int>(end - first));
    return seconds([&] { talvenor::searchLoop(window, state); });
}

// The limits of the design on the same candidates: the system calls alone (the same opens and
// closes, one read of the exact prefix, and the appends of the primes with their checks, made
// as cheaply as the search makes them) on a file of their own in floor/, the divisions alone on
// numbers already in memory, and a plain scan of the bytes parsed. prime is the index of the next
// prime of the window.
void timeFloor(const Window& w, std::size_t first, std::size_t end, std::size_t& prime, Row& row) {
    static char buffer[talvenor::PrimeReader::bufferSize];
    constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME; // as the reader's
    std::filesystem::current_path("floor");
    row.syscalls += seconds([&] {
        for (std::size_t k = first; k < end; ++k) {
            const int fd = talvenor::raw::open(primeFileName, readFlags);
            if (talvenor::raw::pread(fd, buffer, w.prefix.needEnd[w.stops[k]], 0) <= 0) {
                std::abort();
            }
            talvenor::raw::close(fd);
            const std::int64_t n = w.from + 2 * static_cast<std::int64_t>(k);
            if (prime < w.primes.size() && w.primes[prime] == n) {
                ++prime;
                char line[talvenor::primeLineMax];
                const auto size = static_cast<ssize_t>(
                    talvenor::formatPrimeLine(static_cast<std::int32_t>(n), line));
                const int out = talvenor::raw::open(primeFileName,
                                                    O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
                struct stat st = {};
                talvenor::raw::fstat(out, &st); // the file is still the run's
                if (talvenor::raw::write(out, line, static_cast<std::size_t>(size)) != size) {
                    std::abort();
                }
                talvenor::raw::fstat(out, &st); // how the write left it
                talvenor::raw::close(out);
            }
        }
    });
    std::filesystem::current_path("..");
    volatile std::uint32_t sink = 0;
    row.divide += seconds([&] {
        for (std::size_t k = first; k < end; ++k) {
            const auto n = static_cast<std::uint32_t>(w.from + 2 * std::int64_t(k));
            std::uint32_t r = 1;
            for (std::size_t i = 0; i <= w.stops[k]; ++i) {
                r += n % static_cast<std::uint32_t>(w.prefix.primes[i]);
            }
            sink = sink + r;
        }
    });
    row.scan += seconds([&] {
        for (std::size_t k = first; k < end; ++k) {
            const char* p = w.prefix.bytes.data();
            const char* last = p + w.prefix.needEnd[w.stops[k]];
            std::uint32_t lines = 0;
            for (; p != last; ++p) {
                lines += *p == '\n';
            }
            sink = sink + lines;
        }
    });
}

// The candidates' tests alone over [first, end), from the prepared file, with the check of
// what is read against what was written or without it.
double timeTests(const Window& w, talvenor::RunState& state, std::size_t first, std::size_t end,
                 bool check) {
    talvenor::ReadFailure why;
    return seconds([&] {
        for (std::size_t k = first; k < end; ++k) {
            const auto n = static_cast<std::int32_t>(w.from + 2 * static_cast<std::int64_t>(k));
            [[maybe_unused]] const auto v = talvenor::testCandidate(
                n, state.trial, state.reader, why, check ? &state.written : nullptr);
        }
    });
}

// Candidates are timed in chunks this long, each chunk's two measures one after the other.
constexpr std::size_t chunk = 2000;

// A round: the search and its floor over the window, chunk by chunk, the two in turn first;
// then the tests with and without the check in the same way.
Row measure(const Window& w, int round) {
    Row row;
    row.from = w.from;
    writePrefix(w, primeFileName);
    std::filesystem::create_directory("floor");
    const std::string floorFile = std::string("floor/") + primeFileName;
    writePrefix(w, floorFile.c_str());
    talvenor::RunState state;
    state.candidate = static_cast<std::int32_t>(w.from - 2);
    talvenor::testing::claimRunFile(state);
    std::size_t prime = 0;
    const auto count = static_cast<std::size_t>(w.count);
    for (std::size_t first = 0; first < count; first += chunk) {
        const std::size_t end = std::min(count, first + chunk);
        if ((first / chunk + static_cast<std::size_t>(round)) % 2 == 0) {
            row.search += timeSearch(state, first, end);
            timeFloor(w, first, end, prime, row);
        } else {
            timeFloor(w, first, end, prime, row);
            row.search += timeSearch(state, first, end);
        }
    }
    // The last window ends with the last candidate rather than by a stop.
    const bool ended = state.reason == talvenor::EndReason::Stopped ||
                       (w.top == 2147483647 && state.reason == talvenor::EndReason::CandidateLimit);
    row.verdictsRight = ended && fileText() == w.expected &&
                        fileText(floorFile.c_str()) == w.expected &&
                        state.foundCount == static_cast<std::int32_t>(w.primes.size());

    writePrefix(w, primeFileName);
    talvenor::RunState tests;
    talvenor::testing::claimRunFile(tests);
    for (std::size_t first = 0; first < count; first += chunk) {
        const std::size_t end = std::min(count, first + chunk);
        const bool checkedFirst = (first / chunk + static_cast<std::size_t>(round)) % 2 == 0;
        double checked = 0, unchecked = 0;
        for (const bool check : {checkedFirst, !checkedFirst}) {
            (check ? checked : unchecked) = timeTests(w, tests, first, end, check);
        }
        row.checkCosts.push_back((checked - unchecked) * 1e6 / static_cast<double>(end - first));
    }
    for (RowCost cost : {&Row::search, &Row::syscalls, &Row::divide, &Row::scan}) {
        row.*cost *= 1e6 / static_cast<double>(count);
    }
    return row;
}

// Prime candidates alone, with the reader as the run leaves it: their time, and what they read.
void timePrimes(const Window& w, Row& row) {
    writePrefix(w, primeFileName);
    talvenor::PrimeReader reader;
    talvenor::TrialState trial;
    talvenor::ReadFailure why;
    [[maybe_unused]] const auto warm = talvenor::testCandidate(w.primes.back(), trial, reader, why);
    std::uint64_t bytes = 0, needed = 0, reads = 0;
    row.primeSearch = seconds([&] {
                          for (std::int32_t p : w.primes) {
                              [[maybe_unused]] const auto v =
                                  talvenor::testCandidate(p, trial, reader, why);
                              bytes += reader.bytesRead();
                              reads += static_cast<std::uint64_t>(reader.reads());
                          }
                      }) *
                      1e6 / static_cast<double>(w.primes.size());
    for (std::int32_t p : w.primes) {
        needed += w.prefix.needEnd[lastDivisor(w.prefix, p)];
    }
    row.bytesPerPrime = double(bytes) / double(w.primes.size());
    row.neededPerPrime = double(needed) / double(w.primes.size());
    row.readsPerPrime = double(reads) / double(w.primes.size());
}

// Hours of a whole run from per-candidate costs at the windows: linear in log n between them,
// flat beyond the first and the last.
template <typename Cost> double wholeRunHours(const std::vector<Row>& rows, Cost cost) {
    constexpr double first = 7, last = 2147483647;
    constexpr int steps = 4000;
    double micros = 0;
    for (int i = 0; i < steps; ++i) {
        const double a = first * std::pow(last / first, double(i) / steps);
        const double b = first * std::pow(last / first, double(i + 1) / steps);
        const double mid = std::sqrt(a * b);
        double c = cost(rows.front());
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
            const double x0 = std::log(double(rows[k].from)),
                         x1 = std::log(double(rows[k + 1].from));
            const double x = std::log(mid);
            if (x >= x0 && x <= x1) {
                c = cost(rows[k]) + (cost(rows[k + 1]) - cost(rows[k])) * (x - x0) / (x1 - x0);
            }
        }
        if (mid > double(rows.back().from)) {
            c = cost(rows.back());
        }
        micros += c * (b - a) / 2; // odd candidates only
    }
    return micros / 1e6 / 3600;
}

// The median of the rounds and their range.
struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

template <typename Cost> Spread spreadOf(const std::vector<Row>& rounds, Cost cost) {
    std::vector<double> values;
    for (const Row& r : rounds) {
        values.push_back(cost(r));
    }
    return spreadOf(values);
}

// The median of the check's cost over the chunks of the rounds, µs per candidate.
double checkCost(const std::vector<Row>& rounds) {
    std::vector<double> costs;
    for (const Row& r : rounds) {
        costs.insert(costs.end(), r.checkCosts.begin(), r.checkCosts.end());
    }
    return spreadOf(costs).median;
}

// A pass's system calls, through glibc's wrappers or straight to the kernel as the search
// makes them: the reader's open, pread of the window's prefix and close; an append's open,
// fstat, write, fstat and close (into a file of its own).
template <bool Raw> double timeReads(int count, std::size_t bytes) {
    static char buffer[talvenor::PrimeReader::bufferSize];
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME;
    return seconds([&] {
        for (int k = 0; k < count; ++k) {
            const int fd =
                Raw ? talvenor::raw::open(primeFileName, flags) : ::open(primeFileName, flags);
            const ssize_t n =
                Raw ? talvenor::raw::pread(fd, buffer, bytes, 0) : ::pread(fd, buffer, bytes, 0);
            if (n <= 0) {
                std::abort();
            }
            Raw ? talvenor::raw::close(fd) : ::close(fd);
        }
    });
}

template <bool Raw> double timeAppends(int count) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    constexpr std::string_view line = " 1000003 \r\n";
    return seconds([&] {
        for (int k = 0; k < count; ++k) {
            const int fd =
                Raw ? talvenor::raw::open("appended.txt", flags) : ::open("appended.txt", flags);
            struct stat st = {};
            Raw ? talvenor::raw::fstat(fd, &st) : ::fstat(fd, &st);
            const ssize_t n = Raw ? talvenor::raw::write(fd, line.data(), line.size())
                                  : ::write(fd, line.data(), line.size());
            if (n != static_cast<ssize_t>(line.size())) {
                std::abort();
            }
            Raw ? talvenor::raw::fstat(fd, &st) : ::fstat(fd, &st);
            Raw ? talvenor::raw::close(fd) : ::close(fd);
        }
    });
}

// µs per sequence, glibc's wrappers and straight to the kernel.
struct CallCosts {
    double wrappedRead = 0, rawRead = 0, wrappedAppend = 0, rawAppend = 0;
};

// In chunks, each way first in turn.
CallCosts timeCalls(int count, std::size_t bytes) {
    constexpr int chunkCalls = 1000;
    CallCosts costs;
    for (int done = 0, turn = 0; done < count; done += chunkCalls, ++turn) {
        for (const bool raw : {turn % 2 == 0, turn % 2 != 0}) {
            (raw ? costs.rawRead : costs.wrappedRead) +=
                raw ? timeReads<true>(chunkCalls, bytes) : timeReads<false>(chunkCalls, bytes);
            (raw ? costs.rawAppend : costs.wrappedAppend) +=
                raw ? timeAppends<true>(chunkCalls) : timeAppends<false>(chunkCalls);
        }
        if (::truncate("appended.txt", 0) != 0) {
            std::abort();
        }
    }
    const double perCall = 1e6 / (static_cast<double>(count / chunkCalls) * chunkCalls);
    return {costs.wrappedRead * perCall, costs.rawRead * perCall, costs.wrappedAppend * perCall,
            costs.rawAppend * perCall};
}

// glibc's wrappers against the raw calls, in this process alone and then with a second thread
// waiting, as the window's process has: glibc then turns cancellation on and off around each
// call. Last, since the process keeps that state once it has had a thread.
void printSystemCalls(int count, const Window& w) {
    writePrefix(w, primeFileName);
    std::ofstream("appended.txt", std::ios::binary | std::ios::trunc);
    const std::size_t bytes = w.prefix.bytes.size();
    const CallCosts alone = timeCalls(count, bytes);
    std::mutex mutex;
    std::condition_variable wake;
    bool over = false;
    std::thread waiting([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return over; });
    });
    const CallCosts threaded = timeCalls(count, bytes);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    wake.notify_one();
    waiting.join();
    std::printf("system calls, µs (glibc's wrappers / straight to the kernel, as the search makes "
                "them), %d of each way:\n",
                count / 1000 * 1000);
    for (const auto& [name, c] : {std::pair{"one thread", alone}, {"two threads", threaded}}) {
        std::printf("  %-11s  open + pread (%zu bytes) + close %.3f / %.3f (%+.3f);  append's open "
                    "+ fstat + write + fstat + close %.3f / %.3f (%+.3f)\n",
                    name, bytes, c.wrappedRead, c.rawRead, c.rawRead - c.wrappedRead,
                    c.wrappedAppend, c.rawAppend, c.rawAppend - c.wrappedAppend);
    }
}

constexpr const char* usage =
    "usage: run_bench [CANDIDATES_PER_WINDOW [ROUNDS]]   (defaults 200000 and 3)\n"
    "The headless search across a whole run, 7 to 2147483647: windows of candidates at 10^6,\n"
    "10^7, 10^8, 10^9 and just below 2^31, each from a prepared Prime.txt, beside the floor of\n"
    "the design on the same candidates (the same system calls, the divisions alone and a plain\n"
    "scan of the bytes), in paired rounds; each window's ratio to its floor, the hours of a\n"
    "whole run, the cost of the reader's check of what it reads, and a pass's system calls\n"
    "through glibc's wrappers and straight to the kernel. Build it in Release.\n";

int runBench(int count, int rounds) {
    const std::int64_t top = 2147483647;
    const std::int64_t starts[] = {1000001, 10000001, 100000001, 1000000001, top - 2 * (count - 1)};
    std::vector<Window> windows;
    for (std::int64_t from : starts) {
        windows.push_back(prepareWindow(from, count));
    }
    // byRound[r][w]: round r of window w. Each round takes every window once, the search first
    // in even rounds and the floor first in odd ones.
    std::vector<std::vector<Row>> byRound;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Row> rows;
        for (const Window& w : windows) {
            rows.push_back(measure(w, round));
            if (round == 0) {
                timePrimes(w, rows.back());
            }
        }
        byRound.push_back(rows);
    }

    std::printf("%d candidates a window, %d paired rounds (the search and its floor in turn "
                "first); µs per candidate unless marked, medians of the rounds\n",
                count, rounds);
    std::printf("%-11s %7s %7s %15s %5s | %8s %7s %6s %7s | %-19s %6s %s\n", "from", "search",
                "prime", "bytes/prime", "reads", "syscalls", "divide", "scan", "floor",
                "÷ floor (range)", "check", "verdicts");
    bool right = true;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        std::vector<Row> rounds;
        for (const std::vector<Row>& rows : byRound) {
            rounds.push_back(rows[w]);
            right = right && rows[w].verdictsRight;
        }
        const Row& first = rounds.front();
        auto median = [&](RowCost cost) {
            return spreadOf(rounds, [cost](const Row& r) { return r.*cost; }).median;
        };
        const Spread ratio = spreadOf(rounds, [](const Row& r) { return r.search / r.floor(); });
        const double check = checkCost(rounds) / median(&Row::search);
        bool windowRight = true;
        for (const Row& r : rounds) {
            windowRight = windowRight && r.verdictsRight;
        }
        std::printf("%-11lld %7.2f %7.2f %6.0f (%6.0f) %5.2f | %8.2f %7.2f %6.2f %7.2f | "
                    "%.2f (%.2f-%.2f) %6.1f%% %s\n",
                    static_cast<long long>(first.from), median(&Row::search), first.primeSearch,
                    first.bytesPerPrime, first.neededPerPrime, first.readsPerPrime,
                    median(&Row::syscalls), median(&Row::divide), median(&Row::scan),
                    spreadOf(rounds, [](const Row& r) { return r.floor(); }).median, ratio.median,
                    ratio.low, ratio.high, 100 * check, windowRight ? "= sieve" : "WRONG");
    }
    std::vector<double> hours, floors, ratios, checks;
    for (const std::vector<Row>& rows : byRound) {
        hours.push_back(wholeRunHours(rows, [](const Row& r) { return r.search; }));
        floors.push_back(wholeRunHours(rows, [](const Row& r) { return r.floor(); }));
        ratios.push_back(hours.back() / floors.back());
        checks.push_back(wholeRunHours(rows, [](const Row& r) { return checkCost({r}); }) /
                         hours.back());
    }
    const Spread ratio = spreadOf(ratios), check = spreadOf(checks);
    std::printf(
        "prime: a prime candidate alone; bytes/prime: read (needed); floor: syscalls + "
        "divide + scan; check: the reader's check of what it reads, as a share of the "
        "search (the candidates' tests with it less without it, the median of %zu-candidate "
        "chunks)\n",
        chunk);
    std::printf("whole run: %.2f hours (floor %.2f): %.2f (%.2f-%.2f) of its floor\n",
                spreadOf(hours).median, spreadOf(floors).median, ratio.median, ratio.low,
                ratio.high);
    std::printf("the reader's check: %.2f%% (%.2f%% to %.2f%% in the rounds) of a whole run\n",
                100 * check.median, 100 * check.low, 100 * check.high);
    printSystemCalls(std::max(count / 4, 1000), windows.front());
    return right ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const talvenor::bench::Arguments arguments =
        talvenor::bench::readArguments(argc, argv, "run_bench", usage, 1, 100000000, 200000, 3);
    if (arguments.done) {
        return arguments.status;
    }
    return talvenor::bench::runInTemporaryDirectory(
        "talvenor-run-bench", [&] { return runBench(arguments.first, arguments.second); });
}
