#pragma once

#include "directory_lock.h"
#include "prime_file_seed.h"
#include "prime_list_file.h"
#include "prime_reader.h"
#include "trial_division.h"
#include "written_numbers.h"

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

// The whole run, from the window's load to the summary. Returns the program's exit status:
// 1 when the search could not start, or its summary block could not be written, after
// saying so; otherwise 0.
int runSearch(WindowOps& window);

// The stages of runSearch, for tests that start the loop from a prepared state.
bool startRun(WindowOps& window, RunState& state);
void searchLoop(WindowOps& window, RunState& state);
WriteResult endRun(WindowOps& window, RunState& state);

// Holds the run, for as long as its summary block is still to be written, for a process that
// must end under it (its display is gone). One run at a time; only the window's thread comes
// here.
class UnfinishedRun {
public:
    explicit UnfinishedRun(RunState& state) { held_ = &state; }
    ~UnfinishedRun() { held_ = nullptr; }
    UnfinishedRun(const UnfinishedRun&) = delete;
    UnfinishedRun& operator=(const UnfinishedRun&) = delete;

    // Ends the held run without its window: writes the summary block it would have written,
    // and says how that went. Nothing when no run is held or its block was already written.
    static std::optional<WriteResult> endWithoutWindow();

private:
    static inline RunState* held_ = nullptr;
};

// The summary message's extra line for a run that did not end by a stop request.
std::string endNote(const RunState& state);

// "the summary block was not written to Prime.txt in /home/a/x: No space left on device".
std::string blockNotWritten(const WriteResult& result);

} // namespace talvenor
