#include "event_pump.h"

#include "talvenor_config.h"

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
}

#else

void pollDescriptorsAtBeats() {}
void allowOnePoll() {}
void pollDescriptorsEveryPass() {}

#endif

} // namespace talvenor
