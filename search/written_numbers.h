#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace talvenor {

// The numbers the run wrote as the first ones of its Prime.txt, in file order, up to the
// first one that no candidate's root exceeds: the only ones ever read as divisors (the primes
// up to 46349, about 4,800 numbers). The reader compares each number it parses with the one
// written at its place, so that any edit of a divisor, whatever it keeps of the file, is seen
// before a verdict uses it. These numbers are never a divisor themselves.
class WrittenNumbers {
public:
    // The rounded root of the largest 32-bit candidate.
    static constexpr std::int32_t largestRoot = 46341;

    WrittenNumbers() { clear(); }

    void clear();
    // The number that now follows the others in the file.
    void add(std::int32_t number);
    // The numbers of lines written after the others, such as the seed lines.
    void addLines(std::string_view lines);
    // How many numbers are covered.
    std::size_t count() const { return numbers_.size() - 1; }
    // The numbers, then a 0 that no number read can equal (the reader takes none below 2).
    const std::int32_t* numbers() const { return numbers_.data(); }

private:
    std::vector<std::int32_t> numbers_;
};

} // namespace talvenor
