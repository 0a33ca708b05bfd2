#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace talvenor {

// A running check over numbers in file order: their sum, and the sum of the sums so far,
// which weighs each number by its place, both in 32 bits as the numbers are. A changed number
// changes the sum; two changed numbers that keep it change the weighted sum (for a divisor's
// change, a few thousand places times a change below 2^17 never reaches 2^32).
struct NumberCheck {
    std::uint32_t sum = 0;
    std::uint32_t weighted = 0;

    void add(std::int32_t number) {
        sum += static_cast<std::uint32_t>(number);
        weighted += sum;
    }
};

// What the run wrote as the first numbers of its Prime.txt, as one check for every count of
// them from the first: enough to tell that the numbers read back are the ones written, without
// keeping the numbers. It covers the numbers up to the first one that no candidate's root
// exceeds, the only ones ever read as divisors.
class WrittenNumbers {
public:
    // The rounded root of the largest 32-bit candidate.
    static constexpr std::int32_t largestRoot = 46341;

    void clear();
    // The number that now follows the others in the file.
    void add(std::int32_t number);
    // The numbers of lines written after the others, such as the seed lines.
    void addLines(std::string_view lines);
    // Whether count numbers a reader found from the first line, with their check, are the
    // first ones written: false also when it found more than are covered.
    bool holds(std::size_t count, NumberCheck read) const;
    // How many numbers are covered.
    std::size_t count() const { return checks_.size(); }

private:
    NumberCheck written_;
    bool complete_ = false; // a number at or above largestRoot is covered
    std::vector<std::uint64_t> checks_;
};

} // namespace talvenor
