/*
 * Carries single bytes through a non-blocking pipe to a socket notifier, which hands each one to a
 * plain function.
 */
#include "app/window_call.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace talvenor {

CallPipe openCallPipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return {};
    }
    return {ends[0], ends[1]};
}

void ring(const CallPipe& pipe, unsigned char what) {
    const int savedErrno = errno;
    // Cannot block the caller: on a full pipe the write fails with EAGAIN, which the restored
    // errno hides from interrupted code.
    [[maybe_unused]] const ssize_t put = ::write(pipe.writeEnd, &what, 1);
    errno = savedErrno;
}

void answerCalls(const CallPipe& pipe, void (*onCall)(unsigned char what)) {
    if (pipe.readEnd < 0 || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(pipe.readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    const int readEnd = pipe.readEnd;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd, onCall] {
        unsigned char what = 0;
        // Several bytes may wait behind one activation; once they are read, the non-blocking read
        // fails and ends the loop instead of hanging the thread.
        while (::read(readEnd, &what, 1) == 1) {
            onCall(what);
        }
    });
}

} // namespace talvenor
