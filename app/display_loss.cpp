#include "app/display_loss.h"

#include "app/display_messages.h"
#include "app/qt_display_texts.h"
#include "app/run_ending.h"
#include "app/window_call.h"
#include "search/stderr_line.h"
#include "talvenor_config.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

#if TALVENOR_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace talvenor {

namespace {

// What ends the process under the run, and whether it is said when no run is pending.
struct Ending {
    std::string_view why;
    bool sayWithoutRun;
};
enum Cause : unsigned char { displayLost, qtFatal, processExit };
constexpr Ending endings[] = {
    {"the connection to the display was lost", true},
    {"Qt met a fatal error", false},
    {"the program is ending in the middle of a search", false},
};

// How long another thread holds Qt's end of the process back for the window's thread: far more
// than a pass and a display beat take on a loaded machine, and yet an end, should the window's
// thread never come to it.
constexpr std::chrono::seconds windowThreadPatience{60};

// Set once, on the window's thread, before the run begins.
std::thread::id windowThread;
QtMessageHandler previousHandler = nullptr;
CallPipe toWindowThread;

// The window's thread has had its turn and left the process to Qt: no run was pending.
std::mutex turnMutex;
std::condition_variable turnTaken;
bool windowThreadDone = false;

// On the window's thread. With a run pending: its block, the line, the end. Without: the line
// where it is said anyway (once), and Qt ends the process as it would.
void endOnWindowThread(unsigned char cause) {
    const Ending& ending = endings[cause];
    const std::optional<WriteResult> block = endRegisteredRun();
    static bool said = false;
    if ((block || ending.sayWithoutRun) && !said) {
        said = true;
        printStderrLine(searchEndedWithoutWindow(ending.why, block));
    }
    if (block) {
        ::_exit(1); // nothing of the dead connection is to be torn down
    }
    {
        const std::lock_guard lock(turnMutex);
        windowThreadDone = true;
    }
    turnTaken.notify_all();
}

void endOnAnyThread(Cause cause) {
    if (std::this_thread::get_id() == windowThread) {
        endOnWindowThread(cause);
        return;
    }
    if (toWindowThread.writeEnd < 0) {
        return; // no way to the window's thread
    }
    ring(toWindowThread, cause);
    std::unique_lock lock(turnMutex);
    turnTaken.wait_for(lock, windowThreadPatience, [] { return windowThreadDone; });
}

// Asks the connection itself rather than reading what Qt said of it.
bool x11ConnectionBroken() {
#if TALVENOR_HAVE_XCB
    if (qGuiApp == nullptr) {
        return false;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && x11->connection() != nullptr &&
           xcb_connection_has_error(x11->connection()) != 0;
#else
    return false;
#endif
}

void endRunAtExit() {
    endOnAnyThread(x11ConnectionBroken() ? displayLost : processExit);
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    if (saysDisplayLost(message.toStdString())) {
        endOnAnyThread(displayLost);
    } else if (type == QtFatalMsg) {
        endOnAnyThread(qtFatal);
    }
}

} // namespace

void endRunOnDisplayLoss() {
    windowThread = std::this_thread::get_id();
    toWindowThread = openCallPipe();
    answerCalls(toWindowThread, endOnWindowThread);
    std::atexit(endRunAtExit);
    previousHandler = qInstallMessageHandler(onQtMessage);
}

} // namespace talvenor
