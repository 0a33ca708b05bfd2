#pragma once

#include "search/prime_list_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvenor {

class WindowOps;

struct RunTotals {
    std::int32_t testedCount = 0;
    std::int32_t foundCount = 0;
    double startTime = 0; // seconds on a monotonic clock
    double endTime = 0;
};

// Whole seconds between the two readings; never negative.
std::int64_t elapsedSeconds(double startTime, double endTime);
std::int64_t elapsedHours(std::int64_t seconds);

// Two lines joined by a lone carriage return; a third after another one when note is set.
std::string summaryMessage(const RunTotals& totals, std::string_view note = {});

using SummaryBlock = std::array<std::string, 9>;
SummaryBlock summaryBlock(const RunTotals& totals);

// Appends the block to the run's own Prime.txt, whole or not at all (see appendLines). The
// block closes the file: nothing more of the run goes into it.
WriteResult writeSummaryBlock(const RunTotals& totals, RunFile& file);

// The message box first; the block only once it has been dismissed.
WriteResult runSummary(WindowOps& window, const RunTotals& totals, std::string_view note,
                       RunFile& file);

} // namespace talvenor
