// kviewer [file]: the picture viewer.
#include "app.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!kvDesktopAvailable("kviewer")) return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kviewer"));
    kpv::CKPVApp app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}
