#include "display_loss.h"

#include "program_identity.h"

#include "search_run.h"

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

#include <unistd.h>

#if TALVENOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace talvenor {

namespace {

// Qt's texts for a broken display connection: those of the 6.4 plugins (xcb, wayland), which
// later qtbase and qtwayland sources print alike, with qWarning (category "default"). X11's
// loss is also told by the connection itself at exit; Wayland's plugin gives us no moment
// after its warning, so for it the text is all there is.
constexpr std::string_view lossTexts[] = {
    "The X11 connection broke",                         // then exit(1)
    "The Wayland connection broke",                     // then _exit(1); _exit(-1) later
    "The Wayland connection experienced a fatal error", // likewise
};

constexpr const char* lostWhy = "the connection to the display was lost";

std::thread::id windowThread;
std::atomic<bool> runEnded{false};
std::atomic<bool> displayIsOpen{false};
std::string notOpenedLine;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Per category kept on, the message types that the user's rules had turned off.
std::mutex quietMutex;
std::map<std::string, unsigned, std::less<>> quietTypes;

constexpr unsigned bitOf(QtMsgType type) {
    return 1u << static_cast<unsigned>(type);
}

void keepLossMessagesOn(QLoggingCategory* category) {
    if (previousFilter != nullptr) {
        previousFilter(category); // the user's rules first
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
    const std::lock_guard lock(quietMutex);
    quietTypes[category->categoryName()] = quiet;
}

bool userWants(const char* category, QtMsgType type) {
    if (category == nullptr) {
        return true;
    }
    const std::lock_guard lock(quietMutex);
    const auto found = quietTypes.find(std::string_view(category));
    return found == quietTypes.end() || (found->second & bitOf(type)) == 0;
}

void endRunNow(const char* why) {
    if (std::this_thread::get_id() != windowThread) {
        // Another of Qt's threads met the broken connection first. The window's thread meets
        // it too and ends the run there; wait for that rather than touch the run from here.
        for (int i = 0; i < 300 && !runEnded; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    if (endActiveRunWithoutWindow()) {
        runEnded = true;
        std::fprintf(stderr,
                     "%s: %s; the search ended and its summary block was written to "
                     "Prime.txt\n",
                     TALVENOR_NAME, why);
        std::fflush(stderr);
        ::_exit(1); // nothing of the dead connection is to be torn down
    }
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
    if (type == QtFatalMsg && !displayIsOpen) {
        std::fprintf(stderr, "%s\n", notOpenedLine.c_str());
        std::fflush(stderr);
        ::_exit(1); // no window, no run, nothing written
    }
    if (type == QtFatalMsg || userWants(context.category, type)) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, message);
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

// "the X11 display ':1' (DISPLAY) cannot be reached", for one platform name of Qt's.
std::string whatFailed(std::string_view platform, const char* display, const char* waylandDisplay) {
    const std::string_view name = platform.substr(0, platform.find(':'));
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (name == "xcb") {
        return set(display)
                   ? "the X11 display '" + std::string(display) + "' (DISPLAY) cannot be reached"
                   : "DISPLAY is not set";
    }
    if (name == "wayland" || name.starts_with("wayland-")) {
        return set(waylandDisplay) ? "the Wayland display '" + std::string(waylandDisplay) +
                                         "' (WAYLAND_DISPLAY) cannot be reached"
                                   : "WAYLAND_DISPLAY is not set";
    }
    return "the Qt platform '" + std::string(name) + "' cannot be started";
}

} // namespace

std::string displayNotOpened(std::string_view platformOption, const char* qpaPlatform,
                             const char* display, const char* waylandDisplay) {
    std::string_view platforms = platformOption;
    if (platforms.empty() && qpaPlatform != nullptr) {
        platforms = qpaPlatform;
    }
    std::string line = TALVENOR_NAME ": cannot open the display: ";
    if (platforms.empty()) {
        // Qt's own choice: X11, or Wayland in a Wayland session.
        const bool x11 = display != nullptr && *display != '\0';
        const bool wayland = waylandDisplay != nullptr && *waylandDisplay != '\0';
        if (!x11 && !wayland) {
            return line + "neither DISPLAY nor WAYLAND_DISPLAY is set";
        }
        if (!wayland) {
            return line + whatFailed("xcb", display, waylandDisplay);
        }
        if (!x11) {
            return line + whatFailed("wayland", display, waylandDisplay);
        }
        return line + whatFailed("xcb", display, waylandDisplay) + ", and " +
               whatFailed("wayland", display, waylandDisplay);
    }
    // Qt tries a list "a;b" in turn.
    std::string_view rest = platforms;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        if (!first) {
            line += ", and ";
        }
        line += whatFailed(rest.substr(0, end), display, waylandDisplay);
        first = false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return line;
}

bool saysDisplayLost(std::string_view message) {
    for (const std::string_view text : lossTexts) {
        if (message.starts_with(text)) {
            return true;
        }
    }
    return false;
}

bool carriesDisplayLoss(std::string_view category) {
    return category == "default" || category.starts_with("qt.qpa.");
}

void watchDisplay(std::string_view platformOption) {
    windowThread = std::this_thread::get_id();
    notOpenedLine = displayNotOpened(platformOption, std::getenv("QT_QPA_PLATFORM"),
                                     std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    std::atexit(endRunOnExit);
    previousHandler = qInstallMessageHandler(onQtMessage);
    previousFilter = QLoggingCategory::installFilter(keepLossMessagesOn);
}

void displayOpened() {
    displayIsOpen = true;
}

} // namespace talvenor
