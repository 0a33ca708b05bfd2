#include "accessibility.h"
#include "command_line.h"
#include "display_loss.h"
#include "main_window.h"
#include "process_start.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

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
    app.setApplicationName(QStringLiteral("talvenor"));
    app.setApplicationVersion(QStringLiteral(TALVENOR_VERSION));
    // Ties the window to its menu entry and icon (the Wayland app id and the X11 startup id).
    app.setDesktopFileName(QStringLiteral("org.talvenor.talvenor"));
    app.setWindowIcon(QIcon(QStringLiteral(":/talvenor/icon.png")));
    // The search runs inside the window's load; closing the window during it must still let
    // the summary box show, so the program ends itself instead of on the last window closed.
    app.setQuitOnLastWindowClosed(false);

    talvenor::MainWindow window;
    const int status = window.load();
    if (status != 0 || !window.isVisible()) {
        return status;
    }
    QObject::connect(&window, &talvenor::MainWindow::closed, &app, &QCoreApplication::quit);
    return app.exec();
}
