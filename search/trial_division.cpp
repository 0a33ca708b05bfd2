#include "trial_division.h"

#include <cmath>

namespace talvenor {

namespace {

// Whether what the reader found, up to where it stopped, cannot be what the run wrote: numbers
// other than the first ones written, or something else where the run wrote more.
bool changedFromWritten(const WrittenNumbers& written, std::size_t count, NumberCheck read,
                        const ReadFailure& failure) {
    if (!written.holds(count, read)) {
        return true;
    }
    const bool readWrong = failure.error != ReadError::None && failure.error != ReadError::Open &&
                           failure.error != ReadError::Read;
    return readWrong && count < written.count();
}

// Divides the candidate by each number it is given until one divides it or reaches the limit;
// Checked, it also sums up the numbers for the check. Plain values, so that the reading loop
// keeps them in registers.
template <bool Checked> struct Division {
    std::uint32_t candidate;
    std::int32_t limit;
    std::int32_t remainder;
    NumberCheck read;

    bool operator()(std::int32_t divisor) {
        if constexpr (Checked) {
            read.add(divisor);
        }
        // Both are positive: the unsigned division is the cheaper one.
        remainder = static_cast<std::int32_t>(candidate % static_cast<std::uint32_t>(divisor));
        if (remainder == 0) [[unlikely]] {
            return true;
        }
        return divisor >= limit;
    }
};

// Whether a divisor decided the candidate (false: one could not be read), and the division.
template <bool Checked> struct Divided {
    bool decided;
    Division<Checked> division;
};

template <bool Checked> Divided<Checked> divide(PrimeReader& reader, Division<Checked> division) {
    const bool decided = reader.readUntil(division);
    return {decided, division};
}

} // namespace

std::int32_t roundedRoot(std::int32_t candidate) {
    return static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(candidate))));
}

Verdict testCandidate(std::int32_t candidate, TrialState& state, PrimeReader& reader,
                      ReadFailure& why, const WrittenNumbers* written) {
    const std::int32_t limit = roundedRoot(candidate);
    state.limit = limit;
    if (!reader.open()) {
        why = reader.failure();
        return Verdict::Unknown;
    }
    const auto c = static_cast<std::uint32_t>(candidate);
    bool decided = false;
    std::int32_t remainder = state.remainder;
    NumberCheck read;
    if (written != nullptr) {
        const Divided<true> d = divide<true>(reader, {c, limit, remainder, {}});
        decided = d.decided;
        remainder = d.division.remainder;
        read = d.division.read;
    } else {
        const Divided<false> d = divide<false>(reader, {c, limit, remainder, {}});
        decided = d.decided;
        remainder = d.division.remainder;
    }
    const std::uint32_t count = reader.numbersRead();
    if (count > 0) {
        state.divisor = reader.lastNumber();
    }
    state.remainder = remainder;
    why = decided ? ReadFailure{} : reader.failure();
    reader.close();
    if (written != nullptr && changedFromWritten(*written, count, read, why)) {
        why = {ReadError::Changed, 0};
        return Verdict::Unknown;
    }
    if (!decided) {
        return Verdict::Unknown;
    }
    return remainder != 0 ? Verdict::Prime : Verdict::Composite;
}

} // namespace talvenor
