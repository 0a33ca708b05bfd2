#include "display_loss.h"

#include "display_messages.h"
#include "qt_display_texts.h"
#include "run_ending.h"
#include "stderr_line.h"
#include "talvenor_config.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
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

constexpr std::string_view lostWhy = "the connection to the display was lost";

// How long another thread holds Qt's end of the process back for the window's thread: far more
// than a pass and a display beat take on a loaded machine, and yet an end, should the window's
// thread never come to it.
constexpr std::chrono::seconds windowThreadPatience{60};

// Set once, before the application object, and so any other thread of Qt's, exists.
std::thread::id windowThread;
QtMessageHandler previousHandler = nullptr;

// The window's thread has had its turn and left the process to Qt: no run was pending.
std::mutex turnMutex;
std::condition_variable turnTaken;
bool windowThreadDone = false;

// On the window's thread. With a run pending: its block, the line, the end. Without: the line
// if it says the display is lost (once), and Qt ends the process as it would.
void endOnWindowThread(std::string_view why, bool sayWithoutRun) {
    const std::optional<WriteResult> block = endRegisteredRun();
    static bool said = false;
    if ((block || sayWithoutRun) && !said) {
        said = true;
        printStderrLine(searchEndedWithoutWindow(why, block));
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

void endOnAnyThread(std::string_view why, bool sayWithoutRun) {
    if (std::this_thread::get_id() == windowThread) {
        endOnWindowThread(why, sayWithoutRun);
        return;
    }
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // no window's thread to hand it to
    }
    // Posted events reach the window's thread after the pass in hand, or in its event loop.
    QMetaObject::invokeMethod(
        app, [why, sayWithoutRun] { endOnWindowThread(why, sayWithoutRun); }, Qt::QueuedConnection);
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
    const bool lost = x11ConnectionBroken();
    endOnAnyThread(lost ? lostWhy : "the program is ending in the middle of a search", lost);
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    if (saysDisplayLost(message.toStdString())) {
        endOnAnyThread(lostWhy, true);
    } else if (type == QtFatalMsg) {
        endOnAnyThread("Qt met a fatal error", false);
    }
}

} // namespace

void endRunOnDisplayLoss() {
    windowThread = std::this_thread::get_id();
    std::atexit(endRunAtExit);
    previousHandler = qInstallMessageHandler(onQtMessage);
}

} // namespace talvenor
