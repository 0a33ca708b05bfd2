#include "display_watch.h"

#include "display_messages.h"
#include "search_run.h"
#include "stderr_line.h"
#include "talvenor_config.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#if TALVENOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace talvenor {

namespace {

constexpr std::string_view lostWhy = "the connection to the display was lost";

// All the watch keeps. The window's thread fills in the first group in watchDisplay, before
// the application object, and so any other thread of Qt's, exists; the rest as noted.
struct Watch {
    // Read by any thread.
    std::thread::id windowThread;
    std::string notOpenedLine;
    QtMessageHandler previousHandler = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    int heldStderr = -1; // where standard error goes until the display is open

    // Written by the window's thread, read by any.
    std::atomic<bool> displayOpen{false};
    std::atomic<int> realStderr{-1}; // the process's own standard error while it is held
    std::atomic<bool> runEnded{false};

    // Any thread, under quietMutex: per category kept on, the message types that the user's
    // rules had turned off.
    std::mutex quietMutex;
    std::map<std::string, unsigned, std::less<>> quietTypes;
};

Watch watch;

constexpr unsigned bitOf(QtMsgType type) {
    return 1u << static_cast<unsigned>(type);
}

void keepLossMessagesOn(QLoggingCategory* category) {
    if (watch.previousFilter != nullptr) {
        watch.previousFilter(category); // the user's rules first
    }
    if (!carriesDisplayLoss(category->categoryName())) {
        return;
    }
    unsigned quiet = 0;
    for (const QtMsgType type : {QtWarningMsg, QtCriticalMsg}) {
        if (!category->isEnabled(type)) {
            quiet |= bitOf(type);
            category->setEnabled(type, true);
        }
    }
    const std::lock_guard lock(watch.quietMutex);
    watch.quietTypes[category->categoryName()] = quiet;
}

bool userWants(const char* category, QtMsgType type) {
    if (category == nullptr) {
        return true;
    }
    const std::lock_guard lock(watch.quietMutex);
    const auto found = watch.quietTypes.find(std::string_view(category));
    return found == watch.quietTypes.end() || (found->second & bitOf(type)) == 0;
}

// Standard error goes into memory until the display is open.
void holdStderr() {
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
    watch.heldStderr = held;
    watch.realStderr = real;
}

// Standard error back where it was; what was held is printed when replay is set, or dropped.
void releaseStderr(bool replay) {
    const int real = watch.realStderr.exchange(-1);
    if (real < 0) {
        return;
    }
    ::dup2(real, STDERR_FILENO);
    ::close(real);
    char chunk[4096];
    off_t at = 0;
    ssize_t n;
    while (replay && (n = ::pread(watch.heldStderr, chunk, sizeof chunk, at)) > 0) {
        at += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t put = ::write(STDERR_FILENO, chunk + done, std::size_t(n - done));
            if (put <= 0) {
                break;
            }
            done += put;
        }
    }
}

void endRunNow(std::string_view why) {
    if (std::this_thread::get_id() != watch.windowThread) {
        // Another of Qt's threads met the broken connection first. The window's thread meets
        // it too and ends the run there, the run being its alone: give it a loaded machine's
        // while to do so before Qt ends the process.
        for (int i = 0; i < 1000 && !watch.runEnded; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    const std::optional<WriteResult> block = UnfinishedRun::endWithoutWindow();
    if (!block) {
        return; // no search under way: Qt ends the process as it would
    }
    printStderrLine(searchEndedWithoutWindow(why, block));
    watch.runEnded = true; // only now: a thread waiting for it may let Qt end the process
    ::_exit(1);            // nothing of the dead connection is to be torn down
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

void endRunOnExit() {
    endRunNow(x11ConnectionBroken() ? lostWhy : "the program is ending in the middle of a search");
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && !watch.displayOpen) {
        releaseStderr(false); // Qt's lines and the libraries' say less than this one
        printStderrLine(watch.notOpenedLine);
        ::_exit(1); // no window, no run, nothing written
    }
    if (type == QtFatalMsg || userWants(context.category, type)) {
        if (watch.previousHandler != nullptr) {
            watch.previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    }
    if (saysDisplayLost(message.toStdString())) {
        endRunNow(lostWhy);
    } else if (type == QtFatalMsg) {
        endRunNow("Qt met a fatal error");
    }
}

} // namespace

void watchDisplay(std::string_view platformOption) {
    watch.windowThread = std::this_thread::get_id();
    watch.notOpenedLine = displayNotOpened(platformOption, std::getenv("QT_QPA_PLATFORM"),
                                           std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    holdStderr();
    std::atexit(endRunOnExit);
    watch.previousHandler = qInstallMessageHandler(onQtMessage);
    watch.previousFilter = QLoggingCategory::installFilter(keepLossMessagesOn);
}

void displayOpened() {
    watch.displayOpen = true;
    releaseStderr(true);
}

} // namespace talvenor
