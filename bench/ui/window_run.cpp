// A whole download through the window, offscreen, as a user clicks it: the chapter list of the
// address given, then "下载章节内容", with the rule file of the working folder. Prints the seconds
// from the click on "获取章节标题" until the run (merge included) has ended, so that
// window_vs_cli.sh can set the window beside lorvane-cli on the same book. The first click comes
// half a second after the window shows, as a user's would: the window's start-up (its first paint,
// fonts, glyph caches: about 60 ms of CPU) is no part of a download.
//
//   window_run ADDRESS
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "core/pool/worker_pool.h"
#include "ui/download_controller.h"
#include "ui/main_window.h"
#include "ui/timed_notice.h"

namespace {

class NoticeAnswerer : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show) {
            QTimer::singleShot(0, box, [box] { box->done(0); });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_run ADDRESS\n", stderr);
        return 2;
    }
    // Notices are answered as soon as they show, as a user in a hurry answers them.
    lorvane::LimitNoticeTimeouts(1);
    NoticeAnswerer answerer;
    app.installEventFilter(&answerer);
    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    const lorvane::MainWindowControls& controls = window.controls();
    controls.addressBox->setText(QString::fromLocal8Bit(argv[1]));

    QElapsedTimer clock;
    QObject::connect(&window, &lorvane::MainWindow::chapterListFetchEnded, &window,
                     [&controls] { controls.downloadButton->click(); });
    QObject::connect(window.downloadController(), &lorvane::DownloadController::runEnded, &app,
                     [&clock] {
                         std::printf("%.3f\n", static_cast<double>(clock.elapsed()) / 1000);
                         QCoreApplication::quit();
                     });
    constexpr int kSettleMs = 500;
    QTimer::singleShot(kSettleMs, &window, [&] {
        clock.start();
        controls.fetchButton->click();
    });
    return app.exec();
}
