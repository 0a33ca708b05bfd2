#pragma once

#include "prime_file_format.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// Byte tests eight at a time for the reader's fast path.
namespace talvenor::detail {

constexpr std::array<bool, 256> separatorTable() {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', ',', '\r', '\n'}) {
        table[c] = true;
    }
    return table;
}
inline constexpr std::array<bool, 256> isSeparator = separatorTable();

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t highBits = 0x8080808080808080;

// The high bit of each byte that is not zero.
constexpr std::uint64_t nonZeroBytes(std::uint64_t v) {
    return (((v & ~highBits) + ~highBits) | v) & highBits;
}

// The high bit of each byte that is not a digit: its high half is not 3, or its low half is
// above 9.
constexpr std::uint64_t nonDigitBytes(std::uint64_t v) {
    const std::uint64_t high = (v & (ones * 0xF0)) ^ (ones * 0x30);
    const std::uint64_t above9 = ((v & (ones * 0x0F)) + ones * 0x06) & (ones * 0x10);
    return nonZeroBytes(high | above9);
}

// The value of the first length (1 to 7) bytes, all digits, in memory order (little-endian):
// as eight digits with leading zeros, then pairs, fours and the eight combined.
constexpr std::uint32_t digitsValue(std::uint64_t v, int length) {
    v = (v & (ones * 0x0F)) << (8 * (8 - length));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(v);
}

// The four bytes of the gap between two prime lines, as a load of them in memory order gives.
constexpr std::uint32_t gapWord() {
    static_assert(primeLineGap.size() == 4);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(primeLineGap[i]));
        word |= byte << (std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i));
    }
    return word;
}
inline constexpr std::uint32_t lineGap = gapWord();

} // namespace talvenor::detail
