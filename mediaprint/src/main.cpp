// kmeprint: the media browser's print program (started by the browser).
#include "app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kmeprint"));
    kmeprint::CKMEPrintApp app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}
