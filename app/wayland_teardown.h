#pragma once

namespace talvenor {

// Qt 6.4's Wayland plugin can deadlock taking its connection down at the end of the process:
// one of its event threads waits in wl_display_read_events for a read that no thread is left
// to do. Bends the rule that a program returns from main: where the fault is (a Wayland
// platform), the process ends here once the run is over, Prime.txt has
// its block and the window is gone, as nothing needs taking down. Elsewhere it returns status.
int endWithoutWaylandTeardown(int status);

} // namespace talvenor
