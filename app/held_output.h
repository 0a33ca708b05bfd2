#pragma once

namespace talvenor {

// Standard error is held in memory from the start until the display is open. Bends the rule
// that what a program prints goes out as it comes: while a display is being tried, Qt and the
// libraries under it print lines that say less than the one the program prints when it cannot
// be opened (display_opening.h), and those are dropped then. Once the display is open, what was
// held is printed as it came; a crash before that prints it first, then goes on as it would.

// Called once, before anything of Qt's is made. Where no memory file can be made, nothing is
// held.
void holdOutput();

// Standard error goes where it went before, after what was held.
void releaseOutput();

// Standard error goes where it went before; what was held is dropped.
void dropOutput();

} // namespace talvenor
