// Opens both windows the way a user sees them after a fetch (the rule window shown with its
// toggle, a few chapter rows listed) and keeps them up for a screenshot; see screenshot.sh.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "download/worker_pool.h"
#include "text/gbk_text.h"
#include "ui/chapter_list_model.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    window.controls().ruleToggleButton->click();

    std::vector<lorvane::ChapterRow> rows;
    const char* statuses[] = {"下载完毕", "正在下载", "重试下载2", "失败3次", "等待下载"};
    for (int number = 1; number <= 30; ++number) {
        rows.push_back({std::to_string(number),
                        lorvane::Gbk("第" + std::to_string(number) + "章 风起云涌之时"),
                        std::to_string(number) + ".html", lorvane::Gbk(statuses[number % 5]),
                        number % 3 != 0});
    }
    window.chapterModel()->setRows(rows);
    window.controls().titleLabel->setText(QStringLiteral("天下第一的长长长长书名"));
    window.controls().authorLabel->setText(QStringLiteral("张三丰"));
    window.controls().lastRowBox->setText(QStringLiteral("30"));
    window.setStatus(QStringLiteral("小说章节名获取成功，请点击下载章节内容！"));

    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
