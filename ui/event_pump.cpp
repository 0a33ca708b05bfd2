#include "ui/event_pump.h"

#include "talvenor_config.h"
#include "ui/kernel_wait.h"

#include <QAbstractEventDispatcher>

#if TALVENOR_HAVE_GLIB
#include <glib.h>
#endif

#include <algorithm>
#include <span>
#include <vector>

namespace talvenor {

#if TALVENOR_HAVE_GLIB
namespace {

// The rule this bends: the window talks to Qt, not to what Qt is built on. Qt's GLib
// dispatcher iterates GLib's default context on the main thread, which Qt does not promise,
// and its sources (posted events, the window system's queue, timers, socket notifiers) tell
// GLib, through the prepare and query that every GLib main loop makes, whether they are ready
// and what they would wait for. Why: Qt has no cheap way to ask whether its loop has work;
// asking the sources on every pass took a fifth of a microsecond and a system call takes more
// than half of one here, where a pass of the search takes about four. So the question is asked
// once after each iteration, and the answer (the descriptors and the timeout that
// g_main_context_iterate would hand to poll) is left to the kernel's wait. Only where the
// dispatcher is GLib's; elsewhere every pass iterates.
struct MainLoopWatch {
    KernelWait wait;
    std::vector<GPollFD> asked = std::vector<GPollFD>(16);
    std::vector<pollfd> fds;
};

MainLoopWatch watch;

bool glibDispatcher() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

void watchMainLoop() {
    if (glibDispatcher()) {
        watch.wait.open(); // where the kernel refuses, every pass iterates
        watch.wait.end();  // the first pass iterates, and leaves the first wait
    }
}

bool mainLoopWatched() {
    return watch.wait.isOpen();
}

void stopWatchingMainLoop() {
    watch.wait.close();
}

bool mainLoopHasWork() {
    return watch.wait.ended();
}

void mainLoopIterated(std::chrono::nanoseconds wakeWithin) {
    if (!watch.wait.isOpen()) {
        return;
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        watch.wait.end();
        return;
    }
    // A source still ready (one of lower priority than those just dispatched, an event posted
    // during the iteration) stays marked so for the next iteration, which it asks for.
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority) != FALSE;
    gint timeout = -1;
    gint count = 0;
    if (!ready) {
        count = g_main_context_query(context, priority, &timeout, watch.asked.data(),
                                     gint(watch.asked.size()));
        if (count > gint(watch.asked.size())) {
            watch.asked.resize(std::size_t(count));
            count = g_main_context_query(context, priority, &timeout, watch.asked.data(), count);
        }
    }
    g_main_context_release(context);
    if (ready) {
        watch.wait.end();
        return;
    }
    watch.fds.clear();
    for (const GPollFD& fd : std::span(watch.asked).first(std::size_t(count))) {
        watch.fds.push_back({fd.fd, short(fd.events), 0});
    }
    // GLib rounds its timeout up to the millisecond, as its poll would wait.
    const std::chrono::nanoseconds due =
        timeout < 0
            ? wakeWithin
            : std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(timeout), wakeWithin);
    watch.wait.waitFor(watch.fds, std::max(due, std::chrono::nanoseconds::zero()));
}

#else

void watchMainLoop() {}
bool mainLoopWatched() {
    return false;
}
void stopWatchingMainLoop() {}
bool mainLoopHasWork() {
    return true;
}
void mainLoopIterated(std::chrono::nanoseconds) {}

#endif

} // namespace talvenor
