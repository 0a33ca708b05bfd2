#include "trial_division.h"

#include <cmath>

namespace talvenor {

std::int32_t roundedRoot(std::int32_t candidate) {
    return static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(candidate))));
}

Verdict testCandidate(std::int32_t candidate, TrialState& state, PrimeReader& reader,
                      ReadFailure& why) {
    const std::int32_t limit = roundedRoot(candidate);
    state.limit = limit;
    if (!reader.open()) {
        why = reader.failure();
        return Verdict::Unknown;
    }
    // Locals, so that the loop keeps them in registers while it scans the buffer.
    std::int32_t divisor = state.divisor;
    std::int32_t remainder = state.remainder;
    bool decided = false;
    std::int32_t next;
    while (reader.next(next)) {
        divisor = next;
        // Both are positive: the unsigned division is the cheaper one.
        remainder = static_cast<std::int32_t>(static_cast<std::uint32_t>(candidate) %
                                              static_cast<std::uint32_t>(divisor));
        if (remainder == 0 || divisor >= limit) {
            decided = true;
            break;
        }
    }
    state.divisor = divisor;
    state.remainder = remainder;
    if (!decided) {
        why = reader.failure();
        reader.close();
        return Verdict::Unknown;
    }
    reader.close();
    return remainder != 0 ? Verdict::Prime : Verdict::Composite;
}

} // namespace talvenor
