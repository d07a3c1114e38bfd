// kdraw [file]: the drawing application.
#include "exe_app.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Checked before QApplication is built, because Qt aborts the process when no platform plugin
    // can start.
    if (!kvDesktopAvailable("kdraw")) return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kdraw"));
    QApplication::setDesktopFileName(QStringLiteral("kdraw"));
    CExeApp app;
    app.SetCommandLine(argc, argv);
    // A failed start still passes through ExitInstance before its status becomes the exit code.
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.StartStatus();
    }
    return app.Run();
}
