#pragma once

namespace talvenor {

// Gives the program's own widgets the interfaces assistive technology sees: the window a frame
// named by its caption, each TextField a read-only line of text. Qt keeps the first interface
// it makes for an object, so this runs before any of them is created; once is enough.
void installAccessibility();

} // namespace talvenor
