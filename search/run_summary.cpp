/*
 * Turns a run's totals into the closing message and the comment block that ends Prime.txt.
 * runSummary shows the message, waits for it to return and then appends the block;
 * writeSummaryBlock can also be called alone when there is no box to wait for. Both texts take
 * their seconds from elapsedSeconds, so they agree.
 */
#include "search/run_summary.h"

#include "search/prime_list_file.h"
#include "search/program_identity.h"
#include "search/window_ops.h"

#include <cmath>

namespace talvenor {

std::int64_t elapsedSeconds(double startTime, double endTime) {
    const double elapsed = endTime - startTime;
    // Rounds down, so 12.9 seconds count as 12; equal or reversed readings give 0.
    return elapsed > 0 ? static_cast<std::int64_t>(std::floor(elapsed)) : 0;
}

std::int64_t elapsedHours(std::int64_t seconds) {
    return seconds / 3600;
}

std::string summaryMessage(const RunTotals& totals, std::string_view note) {
    std::string text =
        "Found " + std::to_string(totals.foundCount) + " prime numbers.\r" +
        "Elapsed time: " + std::to_string(elapsedSeconds(totals.startTime, totals.endTime)) +
        " seconds.";
    if (!note.empty()) {
        text += '\r';
        text += note;
    }
    return text;
}

SummaryBlock summaryBlock(const RunTotals& totals) {
    const std::int64_t seconds = elapsedSeconds(totals.startTime, totals.endTime);
    // The entries must match the array's nine: a missing one would leave an empty line after the
    // closing mark.
    return {
        "",
        "/*",
        "Computed with '" + std::string(programTitle) + "'",
        std::string(copyrightNotice),
        "",
        "Tested " + std::to_string(totals.testedCount) + " numbers.",
        "Found " + std::to_string(totals.foundCount) + " prime numbers.",
        "Elapsed time to compute: " + std::to_string(seconds) + " seconds (" +
            std::to_string(elapsedHours(seconds)) + " hours).",
        "*/",
    };
}

WriteResult writeSummaryBlock(const RunTotals& totals, RunFile& file) {
    const SummaryBlock block = summaryBlock(totals);
    const WriteResult result = appendLines(block.data(), block.size(), file);
    // Done after a failure too, so a block is not tried twice.
    file = {};
    return result;
}

WriteResult runSummary(WindowOps& window, const RunTotals& totals, std::string_view note,
                       RunFile& file) {
    window.showMessage(programTitle, summaryMessage(totals, note));
    return writeSummaryBlock(totals, file);
}

} // namespace talvenor
