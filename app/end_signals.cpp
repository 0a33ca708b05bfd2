#include "app/end_signals.h"

#include "app/display_messages.h"
#include "app/run_ending.h"
#include "app/window_call.h"
#include "search/stderr_line.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace talvenor {

namespace {

struct EndSignal {
    int number;
    const char* name;
};
constexpr EndSignal endSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

CallPipe toWindowThread;    // the handler sends the signal there
std::atomic<int> caught{0}; // the first signal caught, 0 before

static_assert(std::atomic<int>::is_always_lock_free, "written in a signal handler");

[[noreturn]] void endAsSignalled(int signal) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // not reached: the signal's default action is to end the process
}

void onSignal(int signal) {
    int none = 0;
    if (!caught.compare_exchange_strong(none, signal)) {
        endAsSignalled(signal); // the second one
    }
    ring(toWindowThread, static_cast<unsigned char>(signal));
}

// On the window's thread.
void endRunForSignal() {
    const int signal = caught;
    if (signal == 0) {
        return;
    }
    if (const std::optional<WriteResult> block = endRegisteredRun()) {
        printStderrLine(endedBySignal(signal, *block));
    }
    endAsSignalled(signal);
}

// Past the application object no event is handled: a signal then ends the process as it
// comes, or as it came.
void stopHandlingSignals() {
    for (const EndSignal& s : endSignals) {
        struct sigaction now = {};
        ::sigaction(s.number, nullptr, &now);
        if (now.sa_handler == onSignal) {
            ::signal(s.number, SIG_DFL);
        }
    }
    endRunForSignal();
}

const char* nameOf(int signal) {
    for (const EndSignal& s : endSignals) {
        if (s.number == signal) {
            return s.name;
        }
    }
    return "a signal";
}

} // namespace

void catchEndSignals() {
    toWindowThread = openCallPipe();
    if (toWindowThread.writeEnd < 0) {
        return; // the signals keep their default action
    }
    struct sigaction handler = {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (const EndSignal& s : endSignals) {
        struct sigaction before = {};
        ::sigaction(s.number, nullptr, &before);
        if (before.sa_handler != SIG_IGN) { // nohup's SIGHUP, a background job's SIGINT
            ::sigaction(s.number, &handler, nullptr);
        }
    }
}

void handleEndSignals() {
    answerCalls(toWindowThread, [](unsigned char) { endRunForSignal(); });
    qAddPostRoutine(stopHandlingSignals);
}

std::string endedBySignal(int signal, const WriteResult& block) {
    return searchEndedWithoutWindow(std::string(nameOf(signal)) + " asked the program to end",
                                    block);
}

} // namespace talvenor
