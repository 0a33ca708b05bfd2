#include "app/wayland_teardown.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace talvenor {

namespace {

// Seen with Qt 6.4 (Debian 12) in December 2026, and not since in 420 exits there; none in 120
// exits each with 6.8 (Debian 13) and 6.11 (unstable); 6.5 to 6.7 not tried.
bool teardownMayDeadlock() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           QLibraryInfo::version() < QVersionNumber(6, 8);
}

} // namespace

int endWithoutWaylandTeardown(int status) {
    if (teardownMayDeadlock()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace talvenor
