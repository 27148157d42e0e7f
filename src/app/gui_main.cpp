#include <unistd.h>

#include <QApplication>

#include "download/worker_pool.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    // The embedded browser's renderer refuses to start sandboxed under root, which is how the
    // set-up script runs the program on a fresh machine.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The embedded browser shares its drawing contexts with the windows; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The program's one worker pool: made before the window and gone after it (stopping itself).
    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    return app.exec();
}
