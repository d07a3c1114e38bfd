// kviewer [file]: the picture viewer.
#include "app.h"
#include "early_read.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The picture the command line names is decoded while the program
    // connects to the desktop and the toolkit starts.
    kpv::StartEarlyRead(argc, argv);
    if (!kvDesktopAvailable("kviewer")) {
        kpv::EndEarlyRead();
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kviewer"));
    kpv::CKPVApp app;
    app.SetCommandLine(argc, argv);
    const BOOL started = app.InitInstance();
    kpv::EndEarlyRead();
    if (!started) return app.ExitInstance();
    return app.Run();
}
