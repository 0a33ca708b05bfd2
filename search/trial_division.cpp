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

struct Division {
    bool decided = false; // false when a divisor could not be read
    std::int32_t remainder = 0;
    NumberCheck read;
};

// Divides the candidate by the numbers read until one divides it or reaches the limit. Checked,
// it also sums up the numbers for the check. Locals throughout, so that the loop keeps them in
// registers while it reads.
template <bool Checked>
Division divide(PrimeReader& reader, std::int32_t candidate, std::int32_t limit,
                std::int32_t remainder) {
    NumberCheck read;
    const bool decided = reader.readUntil([&](std::int32_t divisor) {
        if constexpr (Checked) {
            read.add(divisor);
        }
        // Both are positive: the unsigned division is the cheaper one.
        remainder = static_cast<std::int32_t>(static_cast<std::uint32_t>(candidate) %
                                              static_cast<std::uint32_t>(divisor));
        if (remainder == 0) [[unlikely]] {
            return true;
        }
        return divisor >= limit;
    });
    return {decided, remainder, read};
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
    const Division division = written != nullptr
                                  ? divide<true>(reader, candidate, limit, state.remainder)
                                  : divide<false>(reader, candidate, limit, state.remainder);
    const std::uint32_t count = reader.numbersRead();
    if (count > 0) {
        state.divisor = reader.lastNumber();
    }
    state.remainder = division.remainder;
    why = division.decided ? ReadFailure{} : reader.failure();
    reader.close();
    if (written != nullptr && changedFromWritten(*written, count, division.read, why)) {
        why = {ReadError::Changed, 0};
        return Verdict::Unknown;
    }
    if (!division.decided) {
        return Verdict::Unknown;
    }
    return division.remainder != 0 ? Verdict::Prime : Verdict::Composite;
}

} // namespace talvenor
