// kdraw [file]: the drawing application.
#include "exe_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kdraw"));
    QApplication::setDesktopFileName(QStringLiteral("kdraw"));
    CExeApp app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.StartStatus();
    }
    return app.Run();
}
