#include "wayland_teardown.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace talvenor {

namespace {

bool teardownMayDeadlock() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
