// kmeprint: the media browser's print program (started by the browser).
#include "app.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!kvDesktopAvailable("kmeprint")) return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kmeprint"));
    kmeprint::CKMEPrintApp app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}
