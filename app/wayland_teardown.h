#pragma once

namespace talvenor {

// Qt 6.4's Wayland plugin was seen to deadlock taking its connection down at the end of the
// process (one of its event threads waiting in wl_display_read_events for a read that no
// thread was left to do; about 1 exit in 10 on two busy cores). Bends the rule that a program
// returns from main: where the fault may be (a Wayland platform and a Qt before 6.8), the
// process ends here once the run is over, Prime.txt has its block and the window is gone, as
// nothing needs taking down. Elsewhere it returns status.
int endWithoutWaylandTeardown(int status);

} // namespace talvenor
