#pragma once

#include "search/prime_file_format.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte tests eight or sixteen at a time for the reader's fast paths.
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

// How every Prime.txt the run searched in begins once 7 is in it: the seed lines and the line
// of 7 up to its CR, sixteen bytes; the numbers in them, and where the digits of each end.
inline constexpr std::string_view firstLines = " 2\r\n 3\r\n 5\r\n 7 \r";
static_assert(firstLines.size() == 16 && firstLines.substr(0, seedLines.size()) == seedLines);

struct FirstNumbers {
    std::array<std::int32_t, 4> values{};
    std::array<std::size_t, 4> ends{};
};

constexpr FirstNumbers firstNumbersOf(std::string_view text) {
    FirstNumbers first;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            first.values[count] = first.values[count] * 10 + (text[i] - '0');
            if (i + 1 == text.size() || text[i + 1] < '0' || text[i + 1] > '9') {
                first.ends[count++] = i + 1;
            }
        }
    }
    return first;
}
inline constexpr FirstNumbers firstNumbers = firstNumbersOf(firstLines);
static_assert(firstNumbers.values[3] == 7 && firstNumbers.ends[3] + 2 == firstLines.size());

// Whether the sixteen bytes at p are firstLines (two loads and compares, as compiled).
inline bool startsWithFirstLines(const char* p) {
    return std::memcmp(p, firstLines.data(), firstLines.size()) == 0;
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
inline constexpr int lineGapSize = static_cast<int>(primeLineGap.size());

// The longest number a prime line is read whole with.
inline constexpr int longestLineDigits = 8;

// Per byte of a prime line of Digits digits seen from the end of the number before it (the
// gap, the digits, the space that starts the next gap): what is taken off the byte, and how
// far above that it may be. Beyond the line anything goes.
template <int Digits> struct LineBytes {
    static_assert(Digits >= 1 && Digits <= longestLineDigits);
    static constexpr std::array<char, 16> from = [] {
        std::array<char, 16> bytes{};
        for (int i = 0; i < lineGapSize; ++i) {
            bytes[i] = primeLineGap[static_cast<std::size_t>(i)];
        }
        for (int i = lineGapSize; i < lineGapSize + Digits; ++i) {
            bytes[i] = '0';
        }
        bytes[lineGapSize + Digits] = primeLineGap[0];
        return bytes;
    }();
    static constexpr std::array<unsigned char, 16> most = [] {
        std::array<unsigned char, 16> bytes{};
        for (int i = lineGapSize; i < lineGapSize + Digits; ++i) {
            bytes[i] = 9;
        }
        for (int i = lineGapSize + Digits + 1; i < 16; ++i) {
            bytes[i] = 0xFF;
        }
        return bytes;
    }();
};

#if defined(__SSE2__)
inline __m128i load16(const void* p) {
    __m128i bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// How many digits follow the first four of the sixteen bytes at p (0 to 12).
inline int digitsAfterGap(const char* p) {
    const __m128i above0 = _mm_sub_epi8(load16(p), _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(above0, _mm_set1_epi8(9)), above0);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(digits)) >> lineGapSize;
    return std::countr_one(mask);
}

// The number of the prime line of Digits digits that starts at p with the gap before it, if
// the sixteen bytes there hold one whole, as the run writes it; 0 if they do not.
template <int Digits> std::uint32_t lineValue(const char* p) {
    using Line = LineBytes<Digits>;
    const __m128i from = load16(Line::from.data());
    const __m128i most = load16(Line::most.data());
    // Each byte less what it should be: 0 for the gap and the space, 0 to 9 for a digit.
    const __m128i above = _mm_sub_epi8(load16(p), from);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(above, most), above)) != 0xFFFF) {
        return 0;
    }
    // The digits as the last of eight, after zeros (the gap's bytes are zeros now).
    __m128i digits;
    if constexpr (Digits < lineGapSize) {
        digits = _mm_slli_si128(above, lineGapSize - Digits);
    } else if constexpr (Digits > lineGapSize) {
        digits = _mm_srli_si128(above, Digits - lineGapSize);
    } else {
        digits = above;
    }
    // Pairs, fours and the eight combined, each step multiplying and adding neighbours.
    const __m128i ones = _mm_unpacklo_epi8(digits, _mm_setzero_si128());
    const __m128i pairs = _mm_madd_epi16(ones, _mm_set1_epi32(0x0001000A));
    const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set1_epi32(0x00010064));
    const __m128i eight = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(eight));
}

#else
// Without sixteen-byte vectors every number goes the general way.
inline int digitsAfterGap(const char*) {
    return 0;
}
template <int Digits> std::uint32_t lineValue(const char*) {
    return 0;
}
#endif

} // namespace talvenor::detail
