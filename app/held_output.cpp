#include "app/held_output.h"

#include <atomic>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace talvenor {

namespace {

// Set by holdOutput before anything else runs; realStderr is taken back by the first of
// release, drop and a crash, which may come on any thread, in a signal handler.
int heldStderr = -1;
std::atomic<int> realStderr{-1};

// The signals of a crash, and what they did before holdOutput.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
struct sigaction crashBefore[std::size(crashSignals)];
std::atomic<bool> crashCaught{false};

static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Only what is safe in a signal handler: dup2, close, pread, write.
void putBack(bool replay) {
    const int real = realStderr.exchange(-1);
    if (real < 0) {
        return;
    }
    ::dup2(real, STDERR_FILENO);
    ::close(real);
    const int held = heldStderr;
    char chunk[4096];
    off_t at = 0; // pread: the file's own offset is at its end, shared with what wrote there
    ssize_t n = 0;
    while (replay && (n = ::pread(held, chunk, sizeof chunk, at)) > 0) {
        at += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t put = ::write(STDERR_FILENO, chunk + done, std::size_t(n - done));
            if (put <= 0) {
                replay = false; // nowhere to print it
                break;
            }
            done += put;
        }
    }
    ::close(held);
}

void restoreCrashHandlers() {
    if (!crashCaught.exchange(false)) {
        return;
    }
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        ::sigaction(crashSignals[i], &crashBefore[i], nullptr);
    }
}

void onCrash(int signal, siginfo_t* info, void*) {
    putBack(true);
    restoreCrashHandlers();
    // A fault comes back when its instruction runs again, now with the handler it had; a signal
    // that was sent or raised is sent again.
    if (info == nullptr || info->si_code <= 0) {
        ::raise(signal);
    }
}

} // namespace

void holdOutput() {
    const int held = ::memfd_create("talvenor-start", MFD_CLOEXEC);
    if (held < 0) {
        return; // printed as it comes, then
    }
    const int real = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (real < 0 || ::dup2(held, STDERR_FILENO) < 0) {
        ::close(held);
        if (real >= 0) {
            ::close(real);
        }
        return;
    }
    heldStderr = held;
    realStderr = real;
    struct sigaction crash = {};
    crash.sa_sigaction = onCrash;
    crash.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        ::sigaction(crashSignals[i], &crash, &crashBefore[i]);
    }
    crashCaught = true;
}

void releaseOutput() {
    restoreCrashHandlers();
    putBack(true);
}

void dropOutput() {
    restoreCrashHandlers();
    putBack(false);
}

} // namespace talvenor
