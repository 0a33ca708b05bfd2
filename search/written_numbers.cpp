#include "search/written_numbers.h"

namespace talvenor {

void WrittenNumbers::clear() {
    numbers_.assign(1, 0);
    complete_ = false;
}

void WrittenNumbers::add(std::int32_t number) {
    if (complete_) {
        return;
    }
    numbers_.back() = number;
    numbers_.push_back(0);
    complete_ = number >= largestRoot;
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
