#include "accessibility.h"
#include "command_line.h"
#include "display_watch.h"
#include "main_window.h"
#include "process_start.h"
#include "program_identity.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// The run is over: Prime.txt has its block and the window is gone. Qt 6.4's Wayland plugin may
// deadlock taking its connection down (one of its event threads waits in wl_display_read_events
// for a read that no thread is left to do), and nothing needs taking down: on Wayland the
// process ends here.
int endProgram(int status) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    talvenor::reopenClosedStandardStreams();
    talvenor::ignoreFileSizeSignal();

    const talvenor::CommandLineAnswer command = talvenor::readCommandLine(argc, argv);
    if (!command.run) {
        std::fputs(command.toStdout.c_str(), stdout);
        std::fputs(command.toStderr.c_str(), stderr);
        return command.exitStatus;
    }

    talvenor::watchDisplay(command.platform);
    QApplication app(argc, argv);
    talvenor::displayOpened();
    talvenor::installAccessibility();
    app.setApplicationName(QStringLiteral(TALVENOR_NAME));
    app.setApplicationVersion(QStringLiteral(TALVENOR_VERSION));
    // Ties the window to its menu entry and icon (the Wayland app id and the X11 startup id).
    app.setDesktopFileName(QStringLiteral(TALVENOR_APP_ID));
    app.setWindowIcon(talvenor::MainWindow::programIcon());
    // The search runs inside the window's load; closing the window during it must still let
    // the summary box show, so the program ends itself instead of on the last window closed.
    app.setQuitOnLastWindowClosed(false);

    talvenor::MainWindow window;
    const int status = window.load();
    if (!window.isVisible()) { // closed during the search, or it could not start
        return endProgram(status);
    }
    QObject::connect(&window, &talvenor::MainWindow::closed, &app, &QCoreApplication::quit);
    const int shown = app.exec();
    return endProgram(status != 0 ? status : shown);
}
