// Candidates per second of the headless search against a bare loop that makes the same
// system calls (same opens, reads of the same sizes, closes and appends, made as the search
// makes them) and nothing else.
// usage: search_bench --help
#include "bench/bench_dir.h"
#include "bench/null_window.h"
#include "search/prime_file_format.h"
#include "search/prime_reader.h"
#include "search/raw_syscalls.h"
#include "search/search_run.h"
#include "search/window_ops.h"
#include "testsupport/prime_sieve.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using talvenor::PrimeReader;

// Odd, and just past the seeds 2, 3 and 5, so stepping by 2 from here visits odd numbers only and
// the prime list is never empty when a candidate is tested.
constexpr int firstCandidate = 7;

// Counts both ends: for last = 10 it gives (10 - 7) / 2 + 1 = 2, the candidates 7 and 9. It has to
// agree with the loop in planPasses, since the search is given this number and the bare loop that
// plan.
int passesFor(int last) {
    return (last - firstCandidate) / 2 + 1;
}

using talvenor::primeFileName;
using talvenor::bench::NullWindow;

// What one pass of the search does to the file: the sizes it asks to read, and the line if
// prime.
struct Pass {
    // Sizes asked for, not sizes got: the last read of a pass may come back short at the end of
    // the file.
    std::vector<std::size_t> reads;
    // Empty for a composite, which is how bareLoop knows that nothing is to be appended.
    std::string line;
};

// Worked out beforehand from a sieve, the file's layout and the reader's schedule (a first
// chunk, then the rest of the longest pass so far, then doubling), so the loop only calls.
std::vector<Pass> planPasses(int last) {
    const std::vector<int> sieved = talvenor::testing::sievePrimes(last);
    std::vector<bool> isPrime(static_cast<std::size_t>(last) + 1);
    for (int p : sieved) {
        isPrime[static_cast<std::size_t>(p)] = true;
    }
    std::vector<int> primes;
    std::vector<std::size_t> terminatorEnd; // bytes needed to read each prime whole
    std::size_t size = 0;
    auto addLine = [&](int p, bool seed) {
        const std::string digits = std::to_string(p);
        // A leading space, the digits, and one byte more, because a number is known to have ended
        // only once the byte after it is seen. For the seed 2 at size 0 that is 3, for the 3 after
        // it 4 + 1 + 1 + 1 = 7.
        terminatorEnd.push_back(size + 1 + digits.size() + 1);
        // A seed line has no space after its digits and the run's own lines do: " 5\r\n" takes 4
        // bytes, " 7 \r\n" takes 5. The three seeds thus bring size to 12, and the line of 7 to
        // 17.
        size += 1 + digits.size() + (seed ? 0 : 1) + 2;
        primes.push_back(p);
    };
    for (int p : {2, 3, 5}) {
        addLine(p, true);
    }
    std::vector<Pass> passes;
    std::size_t hint = 0;
    for (int c = firstCandidate; c <= last; c += 2) {
        const int limit = talvenor::roundedRoot(c);
        std::size_t i = 0;
        // Stops at the first divisor or at the first prime that reaches the limit, whichever comes
        // first; that is the last number the pass has to read. For 9 it passes over 2 and stops at
        // 3, so needed is 7.
        while (c % primes[i] != 0 && primes[i] < limit) {
            ++i;
        }
        const std::size_t needed = terminatorEnd[i];
        Pass pass;
        std::size_t total = 0;
        while (total < needed) {
            const std::size_t want = PrimeReader::readSize(total, hint);
            pass.reads.push_back(want);
            // A read cannot give more than the file holds at this point, and size does not yet
            // include a line for c.
            total += std::min(want, size - total);
        }
        // Raised only after this pass's reads are planned, so a pass is sized by the earlier ones
        // alone. The byte after the number is left out, and the buffer's size is the ceiling.
        hint = std::max(hint, std::min(needed - 1, PrimeReader::bufferSize));
        if (isPrime[static_cast<std::size_t>(c)]) {
            char line[talvenor::primeLineMax];
            pass.line.assign(line, talvenor::formatPrimeLine(c, line));
            // Comes after the walk and the reads, so that c is neither tried as its own divisor
            // nor counted in the file it is tested against.
            addLine(c, false);
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}

void bareLoop(const std::vector<Pass>& passes) {
    static char buffer[PrimeReader::bufferSize];
    struct stat st = {};
    const std::string bare = std::string(primeFileName) + ".bare";
    // O_EXCL makes a leftover file of this name an error: the open fails, the write on the bad
    // descriptor fails too, and the run aborts.
    int fd = ::open(bare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const std::string_view seeds = talvenor::seedLines;
    // The rename puts a file holding just the seeds in place of whatever the previous loop left,
    // so each round begins from the same contents.
    if (::write(fd, seeds.data(), seeds.size()) != static_cast<ssize_t>(seeds.size()) ||
        ::rename(bare.c_str(), primeFileName) != 0) {
        std::abort();
    }
    ::fstat(fd, &st);
    ::close(fd);
    for (const Pass& pass : passes) {
        fd = talvenor::raw::open(primeFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
        off_t at = 0;
        for (std::size_t want : pass.reads) {
            const ssize_t n = talvenor::raw::pread(fd, buffer, want, at);
            // Zero counts as failure as well, since the plan asks for another read only while
            // bytes it needs are still to come.
            if (n <= 0) {
                std::abort();
            }
            at += n;
        }
        talvenor::raw::close(fd);
        if (!pass.line.empty()) {
            fd = talvenor::raw::open(primeFileName, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
            talvenor::raw::fstat(fd, &st); // the file is still the run's
            if (talvenor::raw::write(fd, pass.line.data(), pass.line.size()) !=
                static_cast<ssize_t>(pass.line.size())) {
                std::abort();
            }
            talvenor::raw::fstat(fd, &st); // how the write left it
            talvenor::raw::close(fd);
        }
    }
}

std::string fileText() {
    std::ifstream in(primeFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs f once and gives the wall time in seconds, on a clock that is never set back.
template <typename F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* usage =
    "usage: search_bench [LAST_CANDIDATE [ROUNDS]]   (defaults 1000000 and 3)\n"
    "Candidates per second of the headless search from 7 to LAST_CANDIDATE, against a bare\n"
    "loop that makes the same system calls (the same opens, reads of the same sizes, closes and\n"
    "appends) and nothing else, in rounds that run each first in turn; medians of the rounds.\n"
    "Build it in Release.\n";

// Takes a copy, so sorting leaves the caller's values in round order. Needs at least one value; an
// even count averages the middle two, so 1, 2, 4, 8 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int runBench(int lastCandidate, int rounds) {
    const std::vector<Pass> passes = planPasses(lastCandidate);
    std::vector<double> searchTimes, bareTimes, ratios;
    std::string searched, bare;
    auto timeSearch = [&] {
        searchTimes.push_back(seconds([&] {
            NullWindow window(passesFor(lastCandidate));
            talvenor::RunState state;
            talvenor::startRun(window, state);
            talvenor::searchLoop(window, state);
        }));
        // Read outside the timed part, and before the bare loop can replace the file under the
        // same name.
        searched = fileText();
    };
    auto timeBare = [&] {
        bareTimes.push_back(seconds([&] { bareLoop(passes); }));
        bare = fileText();
    };
    for (int round = 0; round < rounds; ++round) {
        // Swapping the order keeps either loop from always gaining by what the other leaves warm;
        // with 3 rounds the bare loop goes first in two.
        if (round % 2 == 0) {
            timeBare();
            timeSearch();
        } else {
            timeSearch();
            timeBare();
        }
        // Both times are from this round, whichever loop ran first, so slow drift of the machine
        // largely cancels out.
        ratios.push_back(searchTimes.back() / bareTimes.back());
        // Equal text shows that the plan's appends match the search's. A difference ends the run
        // with status 1 before any figures are printed.
        if (searched != bare) {
            std::fprintf(stderr, "the bare loop did not write the file the search wrote\n");
            return 1;
        }
    }
    const double n = passes.size();
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("candidates %d to %d: %zu passes, %d rounds (each first in turn), medians\n",
                firstCandidate, lastCandidate, passes.size(), rounds);
    std::printf("search     %10.0f candidates/s\n", n / median(searchTimes));
    std::printf("bare loop  %10.0f candidates/s\n", n / median(bareTimes));
    // The median of the per-round ratios, which need not equal the quotient of the two medians
    // above; the range shows how far rounds differed.
    std::printf("ratio      %10.3f (%.3f-%.3f) (search time / bare loop time)\n", median(ratios),
                *low, *high);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const talvenor::bench::Arguments arguments = talvenor::bench::readArguments(
        argc, argv, "search_bench", usage, firstCandidate, 2147483647, 1000000, 3);
    // Returns before any directory is made or any loop is run.
    if (arguments.done) {
        return arguments.status;
    }
    return talvenor::bench::runInTemporaryDirectory(
        "talvenor-bench", [&] { return runBench(arguments.first, arguments.second); });
}
