// Checks a Prime.txt left by a finished run, line by line, against a sieve of its own:
// the seeds, every prime up to the last candidate and nothing else, then the summary block
// with counts that agree with the lines. With --no-verdict-for-last, the last candidate is
// one that a failed read left without a verdict: the primes below it. Exit status 0 when it
// is right.
#include "testsupport/prime_sieve.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the failing exit status, so that main() can report and leave in one statement.
int failWith(const std::string& why) {
    std::cerr << "check_prime_file: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool noVerdictForLast = argc == 3 && std::string(argv[1]) == "--no-verdict-for-last";
    if (argc != 2 && !noVerdictForLast) {
        return failWith("usage: check_prime_file [--no-verdict-for-last] FILE");
    }
    std::ifstream in(argv[argc - 1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t partial = std::string::npos;
    const std::vector<std::string> lines = talvenor::testing::splitCrlf(bytes, &partial);
    if (partial != std::string::npos) {
        return failWith("a line without CR LF at byte " + std::to_string(partial));
    }
    if (lines.size() < 3 + 9) {
        return failWith("only " + std::to_string(lines.size()) + " lines");
    }
    const std::vector<std::string> block(lines.end() - 9, lines.end());
    long tested = -1, found = -1, seconds = -1;
    if (std::sscanf(block[5].c_str(), "Tested %ld numbers.", &tested) != 1 ||
        std::sscanf(block[6].c_str(), "Found %ld prime numbers.", &found) != 1 ||
        std::sscanf(block[7].c_str(), "Elapsed time to compute: %ld seconds", &seconds) != 1 ||
        block != talvenor::testing::summaryBlockLines(std::to_string(tested), std::to_string(found),
                                                      seconds)) {
        return failWith("the summary block is not as it should be");
    }
    const long last = 5 + 2 * tested - (noVerdictForLast ? 2 : 0);
    const std::vector<std::string> expected =
        talvenor::testing::primeFileLines(static_cast<int>(last));
    const std::vector<std::string> primes(lines.begin(), lines.end() - 9);
    if (primes != expected) {
        for (std::size_t i = 0; i < std::min(primes.size(), expected.size()); ++i) {
            if (primes[i] != expected[i]) {
                return failWith("line " + std::to_string(i + 1) + " is '" + primes[i] +
                                "', the sieve says '" + expected[i] + "'");
            }
        }
        return failWith(std::to_string(primes.size()) + " prime lines, the sieve has " +
                        std::to_string(expected.size()));
    }
    if (found != static_cast<long>(expected.size()) - 3) {
        return failWith("the block counts " + std::to_string(found) + " primes");
    }
    std::cout << "Prime.txt: " << tested << " tested, " << found << " found, " << seconds
              << " s: every line right\n";
    return 0;
}
