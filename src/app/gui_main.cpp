#include <QApplication>

#include "core/pool/worker_pool.h"
#include "ui/browser_page_reader.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

int main(int argc, char** argv) {
    lorvane::LetBrowserRunUnderRoot();
    // The embedded browser shares its drawing contexts with the windows; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Standard dialogs and the edit boxes' menus in Chinese, like the program's own texts.
    const auto translation = lorvane::InstallQtChineseTranslation();
    // The program's one worker pool: made before the window and gone after it (stopping itself).
    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    return app.exec();
}
