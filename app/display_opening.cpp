#include "app/display_opening.h"

#include "app/display_messages.h"
#include "app/held_output.h"
#include "app/qt_display_texts.h"
#include "app/wayland_probe.h"
#include "search/stderr_line.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace talvenor {

namespace {

// Set once, before the application object, and so any other thread of Qt's, exists.
QtMessageHandler previousHandler = nullptr;
std::string notOpenedLine;
std::string hungUpLine;

std::atomic<bool> open{false};

[[noreturn]] void notOpened(const std::string& line) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) { // Qt's event thread and the window's both: the first one says it
        for (;;) {
            ::pause();
        }
    }
    dropOutput(); // Qt's lines and the libraries' say less than this one
    printStderrLine(line);
    ::_exit(1); // no window, no run, nothing written
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!open && type == QtFatalMsg) {
        notOpened(notOpenedLine);
    }
    if (!open && lostDisplayIn(message.toStdString()) == LostDisplay::Wayland) {
        notOpened(hungUpLine);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

void watchDisplayOpening(std::string_view platformOption) {
    notOpenedLine = displayNotOpened(platformOption, std::getenv("QT_QPA_PLATFORM"),
                                     std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    // As later Qt says of it: it fails there as for a display that cannot be reached.
    hungUpLine = displayNotOpened("wayland", nullptr, nullptr, std::getenv("WAYLAND_DISPLAY"));
    previousHandler = qInstallMessageHandler(onQtMessage);
}

void displayOpened() {
    if (waylandDisplayHungUp()) {
        notOpened(hungUpLine);
    }
    open = true;
    releaseOutput();
}

} // namespace talvenor
