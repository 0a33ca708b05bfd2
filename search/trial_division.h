#pragma once

#include "search/prime_reader.h"
#include "search/written_numbers.h"

#include <cstdint>

namespace talvenor {

// The run's variables that a test reads and leaves behind. A test cut short keeps the
// values it had reached, and the verdict is read from remainder.
struct TrialState {
    std::int32_t limit = 0;
    std::int32_t divisor = 0;
    std::int32_t remainder = 0;
};

enum class Verdict { Prime, Composite, Unknown };

// The square root rounded to the nearest integer (not truncated): 13 gives 4.
std::int32_t roundedRoot(std::int32_t candidate);

// Trial division by the numbers of Prime.txt, read from its first line, until one divides
// the candidate or one reaches the rounded root. Unknown, with why set, when a divisor
// cannot be read: a missing divisor would let a composite through. The reader is the run's,
// so that its read sizes follow what earlier candidates needed; it holds no number between
// candidates. Given what the run wrote, each number read is compared with the one written at
// its place before it divides: Unknown with ReadError::Changed at the first that differs, or
// where the file fails to read at a place the run wrote.
Verdict testCandidate(std::int32_t candidate, TrialState& state, PrimeReader& reader,
                      ReadFailure& why, const WrittenNumbers* written = nullptr);

} // namespace talvenor
