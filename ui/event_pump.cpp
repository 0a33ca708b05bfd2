#include "event_pump.h"

#include "talvenor_config.h"

#include <QAbstractEventDispatcher>

#if TALVENOR_HAVE_GLIB
#include <glib.h>
#endif

namespace talvenor {

#if TALVENOR_HAVE_GLIB
namespace {

// Qt's glib dispatcher iterates the default context on the main thread. Its sources learn
// of posted events and of the window system's queued events from counters, not from file
// descriptors (Qt reads the display connection on a thread of its own), so an iteration that
// may not wait needs no poll to find them; the poll only drains glib's wake-up descriptor and
// serves descriptors watched on the main thread.
GPollFunc systemPoll = nullptr;
bool pollDue = true;
bool glibLoop = false; // Qt's main loop iterates glib's default context

gint pacedPoll(GPollFD* fds, guint count, gint timeout) {
    if (timeout == 0 && !pollDue) {
        for (guint i = 0; i < count; ++i) {
            fds[i].revents = 0;
        }
        return 0;
    }
    pollDue = false;
    return systemPoll(fds, count, timeout);
}

} // namespace

void pollDescriptorsAtBeats() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    glibLoop = dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
    GMainContext* context = g_main_context_default();
    if (systemPoll == nullptr) {
        systemPoll = g_main_context_get_poll_func(context);
    }
    pollDue = true;
    g_main_context_set_poll_func(context, pacedPoll);
}

void allowOnePoll() {
    pollDue = true;
}

void pollDescriptorsEveryPass() {
    if (systemPoll != nullptr) {
        g_main_context_set_poll_func(g_main_context_default(), systemPoll);
        systemPoll = nullptr;
    }
    glibLoop = false;
}

// The prepare stage of an iteration alone: each source says whether it is ready (Qt's posted
// events and the window system's queue through their wake-up count, timers by the clock) and
// a ready one stays marked so for the iteration that follows. Descriptors are only seen by a
// poll, which an iteration makes when one is let through.
bool mainLoopHasWork() {
    if (!glibLoop || pollDue) {
        return true;
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        return true;
    }
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority) != FALSE;
    g_main_context_release(context);
    return ready;
}

#else

void pollDescriptorsAtBeats() {}
void allowOnePoll() {}
void pollDescriptorsEveryPass() {}
bool mainLoopHasWork() {
    return true;
}

#endif

} // namespace talvenor
