// The floor of the viewer's resident memory without a picture: a bare Qt
// widgets window with a menu bar, started and measured as the viewer is
// (first_picture.sh).
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "&Image", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("&Open..."));
        menu->addSeparator();
        menu->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    }
    window.resize(800, 600);
    window.show();
    return app.exec();
}
