#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    // The embedded browser shares its drawing contexts with the windows; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    lorvane::MainWindow window;
    window.show();
    return app.exec();
}
