/*
 * Keeps one callback in a file-wide slot that a RunEnding fills and empties with its own lifetime,
 * so that callers holding no run can end it.
 */
#include "app/run_ending.h"

#include <utility>

namespace talvenor {

namespace {

EndRun registered; // the window's thread's alone

} // namespace

RunEnding::RunEnding(EndRun endRun) {
    registered = std::move(endRun);
}

RunEnding::~RunEnding() {
    registered = nullptr;
}

std::optional<WriteResult> endRegisteredRun() {
    if (!registered) {
        return std::nullopt;
    }
    return registered();
}

} // namespace talvenor
