#pragma once

#include "search/directory_lock.h"
#include "search/prime_file_seed.h"
#include "search/prime_list_file.h"
#include "search/prime_reader.h"
#include "search/trial_division.h"
#include "search/written_numbers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace talvenor {

class WindowOps;

// Why the search loop ended.
enum class EndReason {
    Stopped,        // Stop pressed or the window closed
    AppendFailed,   // a prime could not be added to Prime.txt
    ReadFailed,     // a divisor could not be read back from it
    FileChanged,    // Prime.txt was deleted, replaced or changed by another program
    CandidateLimit, // the largest 32-bit candidate has been tested
};

struct RunState {
    std::int32_t candidate = 0;
    std::int32_t testedCount = 0;
    std::int32_t foundCount = 0;
    TrialState trial;
    double startTime = 0;
    double endTime = 0;
    EndReason reason = EndReason::Stopped;
    WriteResult writeFailure;
    ReadFailure readFailure;
    RunFile file;           // the run's own Prime.txt, as its last write left it
    WrittenNumbers written; // and the first numbers written into it
    DirectoryLock lock;
    PrimeReader reader;
};

// Seconds with a fraction on a clock that wall-clock changes do not move.
double clockSeconds();

class RunEnd;

// The whole run, from the window's load to the summary. Returns the program's exit status:
// 1 when the search could not start (the window has shown why) or its summary block could
// not be written (end then says why), otherwise 0. end, when given, holds the run while its
// block is still to be written.
int runSearch(WindowOps& window, RunEnd* end = nullptr);

// The stages of runSearch, for tests that start the loop from a prepared state.
bool startRun(WindowOps& window, RunState& state);
void searchLoop(WindowOps& window, RunState& state);
WriteResult endRun(WindowOps& window, RunState& state);

// The end of a run, for the process around it, which owns this. From the first pass until the
// summary block is written, runSearch holds its run here, so that a process that must end in
// the middle of it (its display is gone, it was asked to end) can write the block first; then
// it leaves here how the block went. Only the window's thread comes here.
class RunEnd {
public:
    RunEnd() = default;
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // Writes the held run's summary block now, without the box, and says how that went.
    // Nothing when no block is pending.
    std::optional<WriteResult> endWithoutWindow();
    // How the block went, once it was written (or failed); nothing before.
    const std::optional<WriteResult>& block() const { return block_; }

    // For runSearch: the run whose block is pending, and the block's first result.
    void hold(RunState& state) { held_ = &state; }
    void blockWritten(const WriteResult& result);

private:
    RunState* held_ = nullptr;
    std::optional<WriteResult> block_;
};

// The summary message's extra line for a run that did not end by a stop request.
std::string endNote(const RunState& state);

// "the summary block was not written to Prime.txt in /home/a/x: No space left on device".
std::string blockNotWritten(const WriteResult& result);

} // namespace talvenor
