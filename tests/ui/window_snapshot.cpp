// Opens both windows the way a user sees them and keeps them up for a screenshot; see
// screenshot.sh. "ui_snapshot <seconds>" shows a listed book (the rule window shown with its
// toggle, a few chapter rows); "ui_snapshot <seconds> run" fetches a book of 300 chapters from a
// slow site of its own on 127.0.0.1 and downloads it, so the shot catches the run under way;
// "ui_snapshot <seconds> capture" downloads it through the embedded browser, whose pages have their
// chapter text written by a script. "ui_snapshot <seconds> workbench" opens the rule workbench on
// that site's list with a good rule, "workbench-broken" with a chapter pattern the engine refuses.
// "ui_snapshot <seconds> stalled" downloads from the site while it refuses every request after its
// 30th, so that the run pauses itself and asks whether to go on. "ui_snapshot <seconds> import"
// opens "导入规则" on a file of four rules and keeps the list to tick up.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/files/file_io.h"
#include "core/pool/worker_pool.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/test_site.h"
#include "ui/browser_page_reader.h"
#include "ui/chapter_list_model.h"
#include "ui/main_window.h"
#include "ui/rule_window.h"
#include "ui/rule_workbench.h"
#include "ui/timed_notice.h"

namespace {

using lorvane::Gbk;

// 300 chapters; each page takes half a second, and every 40th one is missing.
class SlowBookSite {
  public:
    SlowBookSite() {
        for (int number = 1; number <= 300; ++number) {
            lorvane::testing::Reply chapter = lorvane::testing::Page(
                Gbk("<div id=\"content\">正文<br/>一行</div><p>加载中……<span "
                    "id=\"c\"></span>上一章</p><script>document.getElementById('c')."
                    "textContent='这一章的文字由脚本写出，只有浏览器看得到。';</script>"),
                "text/html; charset=gbk");
            if (number % 40 == 0) chapter = lorvane::testing::Reply{404, ""};
            chapter.delay = std::chrono::milliseconds(500);
            site_.Serve("/book/" + std::to_string(number) + ".html", chapter);
        }
        const std::string list = lorvane::testing::ChapterListPage(
            Gbk("风起云涌之时"), Gbk("张三丰"), lorvane::testing::Ids(1, 300),
            [](int number) { return Gbk("第" + std::to_string(number) + "章 天下第一"); });
        site_.Serve("/book/", lorvane::testing::Page(list, "text/html; charset=gbk"));
    }
    QString address() const { return QString::fromStdString(site_.Address("/book/")); }
    // From the request after the `served`th on, the site answers every request 503.
    void refuseAfter(int served) {
        site_.RefuseAfter(served, lorvane::testing::Reply{503, "Service Unavailable"});
    }

  private:
    lorvane::testing::TestSite site_;
};

void ShowListedBook(lorvane::MainWindow& window) {
    std::vector<lorvane::ChapterRow> rows;
    using lorvane::RowStatus;
    const RowStatus statuses[] = {RowStatus::kDone, RowStatus::kDownloading, RowStatus::kRetrying,
                                  RowStatus::kFailed, RowStatus::kWaiting};
    for (int number = 1; number <= 30; ++number) {
        rows.push_back(
            {std::to_string(number), Gbk("第" + std::to_string(number) + "章 风起云涌之时"),
             std::to_string(number) + ".html", statuses[number % 5], number % 3 != 0, 2});
    }
    window.chapterModel()->setRows(rows);
    window.controls().titleLabel->setText(QStringLiteral("天下第一的长长长长书名"));
    window.controls().authorLabel->setText(QStringLiteral("张三丰"));
    window.controls().lastRowBox->setText(QStringLiteral("30"));
    window.setStatus(QStringLiteral("小说章节名获取成功，请点击下载章节内容！"));
}

// The site's address and the rule that reads it, in the windows.
void UseSiteRule(lorvane::MainWindow& window, const SlowBookSite& site, bool capture) {
    using lorvane::RuleField;
    const lorvane::MainWindowControls& controls = window.controls();
    controls.addressBox->setText(site.address());
    lorvane::RuleWindow* rules = window.ruleWindow();
    rules->fieldBox(RuleField::kTitlePattern)->setText("<h1>(.*?)</h1>");
    rules->fieldBox(RuleField::kAuthorPattern)->setText(QStringLiteral("<p>作者：(.*?)</p>"));
    rules->fieldBox(RuleField::kListPattern)->setText("<dd><a href=\"(.*?)\">(.*?)</a></dd>");
    // The browser path's markers are plain text of the rendered page.
    controls.pageCaptureBox->setChecked(capture);
    rules->fieldBox(RuleField::kContentLeft)
        ->setText(capture ? QStringLiteral("加载中……") : QStringLiteral("<div id=\"content\">"));
    rules->fieldBox(RuleField::kContentRight)
        ->setText(capture ? QStringLiteral("上一章") : QStringLiteral("</div>"));
}

// The workbench beside the rule window; `broken` leaves a parenthesis of the chapter pattern open.
void ShowWorkbench(lorvane::MainWindow& window, const SlowBookSite& site, bool broken) {
    UseSiteRule(window, site, false);
    if (broken) {
        window.ruleWindow()
            ->fieldBox(lorvane::RuleField::kListPattern)
            ->setText("<dd><a href=\"(.*?)\">(.*?</a></dd>");
    }
    window.ruleWindow()->findChild<QPushButton*>(QStringLiteral("按钮_规则工作台"))->click();
}

// "导入规则" on a rule file from another reader, whose list stays up: a rule the same as a shipped
// one, one that differs from one, and two new ones.
void ShowImport(lorvane::MainWindow& window) {
    using lorvane::RuleField;
    const std::filesystem::path shared = "朋友的规则.xml";
    lorvane::WriteFileAtomically(
        shared, Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点/>"));
    lorvane::DownloadRule rule = lorvane::ReadRule(19);
    lorvane::AddRule(rule, shared);
    rule = lorvane::ReadRule(20);
    rule.Field(RuleField::kContentRight) = "<div class=\"bottem\">";
    lorvane::AddRule(rule, shared);
    for (const char* site : {"www.shuhai.example", "m.kanshu.example"}) {
        rule.name = Gbk(site[0] == 'w' ? "书海阁" : "看书网手机版");
        rule.Field(RuleField::kAddress) = std::string("https://") + site + "/";
        lorvane::AddRule(rule, shared);
    }
    lorvane::RuleWindow* rules = window.ruleWindow();
    rules->setRuleFileChooser([shared](lorvane::RuleFileChoice) {
        return QString::fromStdString(std::filesystem::absolute(shared).string());
    });
    QTimer::singleShot(0, rules->findChild<QPushButton*>(QStringLiteral("按钮_导入规则")),
                       &QPushButton::click);
}

// Fetches the list and starts the download as soon as the fetch has ended; `capture` takes the
// browser path.
void RunBook(lorvane::MainWindow& window, const SlowBookSite& site, bool capture) {
    const lorvane::MainWindowControls& controls = window.controls();
    UseSiteRule(window, site, capture);
    QObject::connect(&window, &lorvane::MainWindow::chapterListFetchEnded, &window, [&controls] {
        QTimer::singleShot(0, controls.downloadButton, &QPushButton::click);
    });
    QTimer::singleShot(0, controls.fetchButton, &QPushButton::click);
}

}  // namespace

int main(int argc, char** argv) {
    lorvane::LetBrowserRunUnderRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const char* mode = argc > 2 ? argv[2] : "";
    const bool capture = std::strcmp(mode, "capture") == 0;
    const bool stalled = std::strcmp(mode, "stalled") == 0;
    const bool run = capture || stalled || std::strcmp(mode, "run") == 0;
    const bool broken = std::strcmp(mode, "workbench-broken") == 0;
    const bool workbench = broken || std::strcmp(mode, "workbench") == 0;
    const bool import = std::strcmp(mode, "import") == 0;

    SlowBookSite site;
    lorvane::WorkerPool pool;
    lorvane::MainWindow window(pool);
    window.show();
    window.controls().ruleToggleButton->click();
    if (run) {
        // The end-of-run notices close at once; the question of a run that paused itself stays.
        if (!stalled) lorvane::LimitNoticeTimeouts(300);
        if (stalled) site.refuseAfter(30);
        RunBook(window, site, capture);
    } else if (workbench) {
        ShowWorkbench(window, site, broken);
    } else if (import) {
        ShowImport(window);
    } else {
        ShowListedBook(window);
    }
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
