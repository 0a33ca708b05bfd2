#include "main_window.h"
#include "run_summary.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("talvenor"));
    app.setApplicationVersion(QString::fromLatin1(talvenor::programVersion));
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
