#pragma once

namespace talvenor {

// Gives each of descriptors 0, 1 and 2 that is closed a /dev/null of its own. Must run before
// anything opens a file: the next open would take the closed number, and what we print on
// stderr would go into it (the display connection, or Prime.txt).
void reopenClosedStandardStreams();

// Under a file-size limit a write past it then fails with EFBIG, which the file code handles
// like a full disk, instead of SIGXFSZ killing the process in the middle of a line.
void ignoreFileSizeSignal();

} // namespace talvenor
