#include "main_window.h"
#include "search_run.h"

#include <QApplication>
#include <QCommandLineParser>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

// Qt's platform plugins end the process themselves when the display server goes away: the
// X11 one says so and calls exit(1), the Wayland one says so and calls _exit(1), which runs
// nothing of ours. So the run gets its block when they say so (or, as a backstop, at exit,
// and before a fatal error of Qt's ends the process); the summary box cannot be shown, so it
// is skipped.
std::thread::id windowThread;
std::atomic<bool> runEnded{false};

void endRunNow(const char* why) {
    if (std::this_thread::get_id() != windowThread) {
        // Another of Qt's threads met the broken connection first. The window's thread meets
        // it too and ends the run there; wait for that rather than touch the run from here.
        for (int i = 0; i < 300 && !runEnded; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    if (talvenor::endActiveRunWithoutWindow()) {
        runEnded = true;
        std::fprintf(stderr,
                     "talvenor: %s; the search ended and its summary block was written to "
                     "Prime.txt\n",
                     why);
        std::fflush(stderr);
        ::_exit(1); // nothing of the dead connection is to be torn down
    }
}

void endRunOnExit() {
    endRunNow("the program is ending in the middle of a search");
}

QtMessageHandler qtHandler = nullptr;

void endRunOnDisplayLoss(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (qtHandler != nullptr) {
        qtHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    if (message.startsWith(QLatin1String("The X11 connection broke")) ||
        message.startsWith(QLatin1String("The Wayland connection"))) {
        endRunNow("the connection to the display was lost");
    } else if (type == QtFatalMsg) {
        endRunNow("Qt met a fatal error");
    }
}

// Qt's own options, which QApplication takes out of the arguments later: known here only so
// that they are not refused.
const char* const qtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "style",         "stylesheet", "session",
    "display",      "geometry",           "name",          "title",      "visual",
    "qmljsdebugger"};
const char* const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Answers --help and --version, refuses what it does not know, and says whether to go on:
// nothing here creates, reads or changes Prime.txt.
bool takeCommandLine(int argc, char** argv, int& status) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches for prime numbers by trial division from the moment its window "
                       "opens,\nand records each one in Prime.txt in the current directory."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : qtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "talvenor: %s\nTry 'talvenor --help' for more information.\n",
                     qPrintable(parser.errorText()));
        status = 2;
        return false;
    }
    if (parser.isSet(help)) {
        // Without an application object yet, Qt does not know the program's name.
        std::fputs(qPrintable(parser.helpText().replace(QLatin1String("<executable_name>"),
                                                        QLatin1String("talvenor"))),
                   stdout);
        status = 0;
        return false;
    }
    if (parser.isSet(version)) {
        std::printf("talvenor %s\n", TALVENOR_VERSION);
        status = 0;
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "talvenor: unexpected argument '%s': the program takes no file or number\n"
                     "Try 'talvenor --help' for more information.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        status = 2;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    windowThread = std::this_thread::get_id();
    int status = 0;
    if (!takeCommandLine(argc, argv, status)) {
        return status;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("talvenor"));
    app.setApplicationVersion(QStringLiteral(TALVENOR_VERSION));
    // Ties the window to its menu entry and icon (the Wayland app id and the X11 startup id).
    app.setDesktopFileName(QStringLiteral("org.talvenor.talvenor"));
    app.setWindowIcon(QIcon(QStringLiteral(":/talvenor/icon.png")));
    // The search runs inside the window's load; closing the window during it must still let
    // the summary box show, so the program ends itself instead of on the last window closed.
    app.setQuitOnLastWindowClosed(false);
    std::atexit(endRunOnExit);
    qtHandler = qInstallMessageHandler(endRunOnDisplayLoss);

    talvenor::MainWindow window;
    status = window.load();
    if (status != 0 || !window.isVisible()) {
        return status;
    }
    QObject::connect(&window, &talvenor::MainWindow::closed, &app, &QCoreApplication::quit);
    return app.exec();
}
