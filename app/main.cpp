#include "app/command_line.h"
#include "app/display_loss.h"
#include "app/display_opening.h"
#include "app/display_warnings.h"
#include "app/end_signals.h"
#include "app/held_output.h"
#include "app/process_start.h"
#include "app/run_ending.h"
#include "app/wayland_teardown.h"
#include "search/program_identity.h"
#include "search/search_run.h"
#include "search/stderr_line.h"
#include "ui/accessibility.h"
#include "ui/main_window.h"

#include <QApplication>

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

    talvenor::RunEnd run;
    const talvenor::RunEnding ending([&run] { return run.endWithoutWindow(); });
    talvenor::catchEndSignals();
    talvenor::holdOutput();
    talvenor::keepDisplayWarnings();
    talvenor::watchDisplayOpening(command.platform);
    QApplication app(argc, argv);
    talvenor::displayOpened();
    talvenor::endRunOnDisplayLoss();
    talvenor::handleEndSignals();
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
    int status = window.load(&run);
    if (run.block() && !run.block()->ok()) {
        talvenor::printStderrLine(talvenor::blockNotWritten(*run.block()));
    }
    if (window.isVisible()) { // stopped: the window stays with its counts until it is closed
        QObject::connect(&window, &talvenor::MainWindow::closed, &app, &QCoreApplication::quit);
        const int shown = app.exec();
        status = status != 0 ? status : shown;
    }
    return talvenor::endWithoutWaylandTeardown(status);
}
