#pragma once

#include "search/prime_list_file.h"

#include <functional>
#include <optional>

namespace talvenor {

// Writes the run's summary block now, without the box, and says how that went; nothing when no
// block is pending (RunEnd::endWithoutWindow).
using EndRun = std::function<std::optional<WriteResult>()>;

// The one way into the run for what ends the process under it (display_loss.h,
// end_signals.h): main registers it for as long as the run it reaches lives.
class RunEnding {
public:
    explicit RunEnding(EndRun endRun);
    ~RunEnding();
    RunEnding(const RunEnding&) = delete;
    RunEnding& operator=(const RunEnding&) = delete;
};

// Ends the registered run; nothing when none is registered or its block is not pending. Only
// on the window's thread.
std::optional<WriteResult> endRegisteredRun();

} // namespace talvenor
