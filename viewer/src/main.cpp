// kviewer [file]: the picture viewer.
#include "app.h"
#include "early_read.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!kvDesktopAvailable("kviewer")) return 1;
    // The picture the command line names is decoded while the toolkit starts.
    kpv::StartEarlyRead(argc, argv);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kviewer"));
    kpv::CKPVApp app;
    app.SetCommandLine(argc, argv);
    const BOOL started = app.InitInstance();
    kpv::EndEarlyRead();
    if (!started) return app.ExitInstance();
    return app.Run();
}
