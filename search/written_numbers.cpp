/*
 * Keeps the run's numbers in a vector that ends in a 0, which count() leaves out.
 */
#include "search/written_numbers.h"

namespace talvenor {

void WrittenNumbers::clear() {
    numbers_.assign(1, 0);
}

void WrittenNumbers::add(std::int32_t number) {
    if (count() > 0 && numbers_[count() - 1] >= largestRoot) {
        return; // no candidate reads past that one
    }
    // The old end becomes the number and a new one follows: {2, 0} and 3 give {2, 3, 0}.
    numbers_.back() = number;
    numbers_.push_back(0);
}

void WrittenNumbers::addLines(std::string_view lines) {
    std::int32_t number = 0;
    bool inNumber = false;
    for (const char c : lines) {
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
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

} // namespace talvenor
