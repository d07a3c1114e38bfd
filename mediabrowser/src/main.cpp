// kmexplorer [folder | file :F]: the media browser.
#include "app.h"

#include "win/user_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!kvDesktopAvailable("kmexplorer")) return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kmexplorer"));
    kme::KMExplorer app;
    app.SetCommandLine(argc, argv);
    // A start-up that fails (a registration switch, no window) ends with 1.
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    return app.Run();
}
