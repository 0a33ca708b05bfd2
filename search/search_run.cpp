/*
 * Drives a run from seeding Prime.txt to its closing block, with one RunState passed through
 * startRun, searchLoop and endRun. The file is both result and source of divisors: a prime is
 * appended to it, and later passes read it back through state.reader, so a failed append or read
 * ends the run. The reason left in the state decides what endNote adds to the summary. While the
 * block is pending, RunEnd points at the state so that the surrounding process can have it written
 * early.
 */
#include "search/search_run.h"

#include "search/decimal.h"
#include "search/program_identity.h"
#include "search/run_summary.h"
#include "search/window_ops.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

namespace talvenor {

namespace {

constexpr std::string_view captionStart = "Primes - ";
constexpr std::string_view captionEnd = " found.";

// "Primes - N found." without touching the heap.
class Caption {
public:
    // The view points into text_ and holds only until the next call.
    std::string_view text(std::int32_t found) {
        char* out = text_;
        std::memcpy(out, captionStart.data(), captionStart.size());
        out += captionStart.size();
        out += writeDecimal(found, out);
        std::memcpy(out, captionEnd.data(), captionEnd.size());
        out += captionEnd.size();
        return {text_, static_cast<std::size_t>(out - text_)};
    }

private:
    // The longest text takes 9 + 11 + 7 = 27 characters, counting a sign.
    char text_[48];
};

RunTotals totalsOf(const RunState& state) {
    return {state.testedCount, state.foundCount, state.startTime, state.endTime};
}

// One pass of the loop. False when the run must end after it, for a reason other than Stop.
bool searchPass(WindowOps& window, RunState& state, Caption& caption) {
    state.candidate += 2;
    state.testedCount += 1;
    window.showTestedCount(state.testedCount);

    bool goOn = true;
    ReadFailure why;
    switch (testCandidate(state.candidate, state.trial, state.reader, why, &state.written)) {
    case Verdict::Prime: {
        const WriteResult appended = appendPrime(state.candidate, state.file);
        if (appended.ok()) {
            // Counted and remembered only once the append has succeeded, so foundCount and written
            // do not run ahead of the file.
            state.foundCount += 1;
            state.written.add(state.candidate);
        } else {
            state.reason = appended.failed == WriteResult::Failed::Foreign
                               ? EndReason::FileChanged
                               : EndReason::AppendFailed;
            state.writeFailure = appended;
            goOn = false;
        }
        break;
    }
    case Verdict::Composite:
        break;
    case Verdict::Unknown:
        // A file that reads wrong has almost always been changed under the search; say so.
        if (why.error == ReadError::Changed || !isRunFile(state.file)) {
            state.reason = EndReason::FileChanged;
            state.file = {}; // nothing more goes into it, however its times look
        } else {
            state.reason = EndReason::ReadFailed;
        }
        state.readFailure = why;
        goOn = false;
        break;
    }

    // Also reached by a pass that ends the run, so the window shows the final count.
    window.showFoundCount(state.foundCount);
    window.setCaption(caption.text(state.foundCount));
    window.pumpEvents();

    // Candidates are odd, so this holds first at 2147483647, where the next += 2 would overflow.
    // goOn is tested first to keep the reason of a failure in that same pass.
    if (goOn && state.candidate > INT32_MAX - 2) {
        state.reason = EndReason::CandidateLimit;
        goOn = false;
    }
    return goOn;
}

} // namespace

double clockSeconds() {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool startRun(WindowOps& window, RunState& state) {
    window.centreOnScreen();
    window.show();
    window.showMemoryStatus();
    window.clearStop();
    SeedResult seeded = seedPrimeFile(state.file);
    if (!seeded.ok()) {
        window.showError(programTitle, seedError(seeded));
        return false;
    }
    // Moved into the state because seeded ends with this function, while the hold has to last for
    // the run.
    state.lock = std::move(seeded.hold);
    state.written.clear();
    state.written.addLines(seedLines);
    // searchPass adds 2 before it tests, so the first candidate is 7.
    state.candidate = 5;
    // Read last, so that seeding does not count as search time.
    state.startTime = clockSeconds();
    return true;
}

void searchLoop(WindowOps& window, RunState& state) {
    Caption caption;
    // Asked before each pass, so a stop already requested tests nothing more; reason then keeps
    // its initial value, Stopped.
    while (!window.stopRequested()) {
        if (!searchPass(window, state, caption)) {
            break;
        }
    }
}

std::string endNote(const RunState& state) {
    switch (state.reason) {
    case EndReason::Stopped:
        return {};
    case EndReason::AppendFailed:
        return std::string("Stopped early: ") + primeFileName + " could not be written (" +
               describe(state.writeFailure) + ").";
    case EndReason::ReadFailed:
        return std::string("Stopped early: ") + primeFileName + " could not be read (" +
               describe(state.readFailure) + ").";
    case EndReason::FileChanged:
        return std::string("Stopped early: ") + primeFileName +
               " was deleted or changed by another program.";
    case EndReason::CandidateLimit:
        return "Every candidate up to " + std::to_string(INT32_MAX) + " has been tested.";
    }
    return {};
}

WriteResult endRun(WindowOps& window, RunState& state) {
    // Taken before the message box opens, so the time it stays up is not counted.
    state.endTime = clockSeconds();
    return runSummary(window, totalsOf(state), endNote(state), state.file);
}

std::optional<WriteResult> RunEnd::endWithoutWindow() {
    // Cleared before writing, so a second call finds no pending block and returns nothing.
    RunState* const state = std::exchange(held_, nullptr);
    if (state == nullptr) {
        return std::nullopt;
    }
    // A time already set means endRun has begun and its box may be up; that earlier reading is
    // kept.
    if (state->endTime == 0) {
        state->endTime = clockSeconds();
    }
    blockWritten(writeSummaryBlock(totalsOf(*state), state->file));
    return block_;
}

void RunEnd::blockWritten(const WriteResult& result) {
    held_ = nullptr;
    // If the box returns after endWithoutWindow has written the block, endRun still delivers a
    // second result, from a RunFile that was reset by then. Keeping the first lets the exit status
    // follow the real write. One RunEnd therefore serves one run.
    if (!block_) { // a block written without the window stands
        block_ = result;
    }
}

std::string blockNotWritten(const WriteResult& result) {
    return std::string("the summary block was not written to ") + primeFileName + " in " +
           workingDirectory() + ": " + describe(result);
}

int runSearch(WindowOps& window, RunEnd* end) {
    RunEnd ownEnd;
    RunEnd& runEnd = end != nullptr ? *end : ownEnd;
    RunState state;
    if (!startRun(window, state)) {
        // Returns before hold(), so a run that never started leaves no block pending.
        return 1;
    }
    // Held until the block is written, even if the summary box never comes back.
    runEnd.hold(state);
    searchLoop(window, state);
    // This also drops the pointer to state, which must not outlive this function in a RunEnd owned
    // by the caller.
    runEnd.blockWritten(endRun(window, state));
    return runEnd.block()->ok() ? 0 : 1;
}

} // namespace talvenor
