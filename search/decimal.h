#pragma once

#include <cstddef>
#include <cstdint>

namespace talvenor {

// Plain decimal digits, a minus sign only when negative; writes at most 11 characters and
// returns how many. Cheap enough for every pass.
inline std::size_t writeDecimal(std::int32_t value, char* out) {
    char digits[10];
    std::size_t count = 0;
    const bool negative = value < 0;
    // Through unsigned, so that the most negative value needs no special case.
    std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t size = 0;
    if (negative) {
        out[size++] = '-';
    }
    while (count > 0) {
        out[size++] = digits[--count];
    }
    return size;
}

} // namespace talvenor
