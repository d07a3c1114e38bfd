// kviewer [file]: the picture viewer.
#include "app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kviewer"));
    kpv::CKPVApp app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}
