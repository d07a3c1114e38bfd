// kmexplorer [folder | file :F]: the media browser.
#include "app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kmexplorer"));
    kme::KMExplorer app;
    app.SetCommandLine(argc, argv);
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}
