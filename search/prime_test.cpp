/*
 * Decides a candidate by trial division with the numbers PrimeReader hands out, stopping at the
 * first that divides it or reaches the rounded square root.
 */
#include "prime_test.h"

#include <cmath>

namespace talvenor {

std::int32_t roundedRoot(std::int32_t candidate) {
    return static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(candidate))));
}

Verdict testCandidate(std::int32_t candidate, TestState& state, ReadFailure& why) {
    state.limit = roundedRoot(candidate);
    PrimeReader reader;
    if (!reader.open()) {
        why = reader.failure();
        return Verdict::Unknown;
    }
    for (;;) {
        std::int32_t divisor;
        if (!reader.next(divisor)) {
            why = reader.failure();
            return Verdict::Unknown;
        }
        state.divisor = divisor;
        state.remainder = candidate % divisor;
        // Tested after the division, so the limit itself is tried: 9 has limit 3, and 3 leaves 0.
        if (state.remainder == 0 || divisor >= state.limit) {
            break;
        }
    }
    reader.close();
    return state.remainder != 0 ? Verdict::Prime : Verdict::Composite;
}

} // namespace talvenor
