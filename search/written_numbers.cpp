/*
 * Keeps, for each count of numbers written, the running check up to there, so a reader's numbers
 * are compared with one lookup.
 */
#include "written_numbers.h"

namespace talvenor {

namespace {

// Both sums of a check in one word.
std::uint64_t wordOf(NumberCheck check) {
    return static_cast<std::uint64_t>(check.weighted) << 32 | check.sum;
}

} // namespace

void WrittenNumbers::clear() {
    written_ = {};
    complete_ = false;
    checks_.clear();
}

void WrittenNumbers::add(std::int32_t number) {
    if (complete_) {
        return;
    }
    written_.add(number);
    checks_.push_back(wordOf(written_));
    // The number that reaches largestRoot is still recorded; later ones are ignored.
    complete_ = number >= largestRoot;
}

void WrittenNumbers::addLines(std::string_view lines) {
    std::int32_t number = 0;
    bool inNumber = false;
    for (const char c : lines) {
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            // Marks that digits were seen, so several separators in a row add nothing.
            inNumber = true;
        } else if (inNumber) {
            add(number);
            number = 0;
            inNumber = false;
        }
    }
    if (inNumber) {
        add(number);
    }
}

bool WrittenNumbers::holds(std::size_t count, NumberCheck read) const {
    // Entry count - 1 covers the first count numbers; more than were recorded never match.
    return count == 0 || (count <= checks_.size() && checks_[count - 1] == wordOf(read));
}

} // namespace talvenor
