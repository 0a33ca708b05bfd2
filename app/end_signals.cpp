#include "end_signals.h"

#include "display_messages.h"
#include "run_ending.h"
#include "stderr_line.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace talvenor {

namespace {

struct EndSignal {
    int number;
    const char* name;
};
constexpr EndSignal endSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// The handler writes the signal's number here; the window's thread reads it.
int signalPipe[2] = {-1, -1};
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
    const auto byte = static_cast<unsigned char>(signal);
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t put = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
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
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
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
    if (signalPipe[0] < 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, endRunForSignal);
    qAddPostRoutine(stopHandlingSignals);
}

std::string endedBySignal(int signal, const WriteResult& block) {
    return searchEndedWithoutWindow(std::string(nameOf(signal)) + " asked the program to end",
                                    block);
}

} // namespace talvenor
