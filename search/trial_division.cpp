#include "search/trial_division.h"

#include <cmath>

namespace talvenor {

namespace {

// Divides the candidate by each number it is given until one divides it or reaches the limit.
// Checked, each number is first compared with the one the run wrote at its place: one that
// differs ends the loop undivided. Plain values, so that the reading loop keeps them in
// registers.
template <bool Checked> struct Division {
    std::uint32_t candidate;
    std::int32_t limit;
    std::int32_t remainder;
    const std::int32_t* written; // where the next number read must be
    bool changed;

    bool operator()(std::int32_t divisor) {
        if constexpr (Checked) {
            if (divisor != *written) [[unlikely]] {
                changed = true;
                return true;
            }
            ++written;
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

// Whether a read that failed on what the file holds (not on the system) failed where the run
// had written a number: then the file is not the one the run wrote.
bool failedWhereWritten(const ReadFailure& failure, std::uint32_t count,
                        const WrittenNumbers& written) {
    const bool onContent = failure.error != ReadError::Open && failure.error != ReadError::Read;
    return onContent && count < written.count();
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
    bool changed = false;
    std::int32_t remainder = state.remainder;
    if (written != nullptr) {
        const Divided<true> d =
            divide<true>(reader, {c, limit, remainder, written->numbers(), false});
        decided = d.decided && !d.division.changed;
        changed = d.division.changed;
        remainder = d.division.remainder;
    } else {
        const Divided<false> d = divide<false>(reader, {c, limit, remainder, nullptr, false});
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
    if (changed || (written != nullptr && !decided && failedWhereWritten(why, count, *written))) {
        why = {ReadError::Changed, 0};
        return Verdict::Unknown;
    }
    if (!decided) {
        return Verdict::Unknown;
    }
    return remainder != 0 ? Verdict::Prime : Verdict::Composite;
}

} // namespace talvenor
