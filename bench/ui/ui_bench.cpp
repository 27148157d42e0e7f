// The window's hot paths: the rule lookup run on every keystroke in the address box, and filling
// the chapter list from a page of 10,000 chapter links (the list commands are in
// list_commands_bench.cpp). Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/pool/worker_pool.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/test_site.h"
#include "support/work_dir.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/main_window.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

// Every keystroke runs lookUpRule: the rule file is parsed, every rule's site compared, and the
// rule found is read again and shown. The two addresses alternate so that each one is a change.
void BM_LookUpPerKeystroke(benchmark::State& state, const char* first, const char* second) {
    testing::TemporaryWorkDir dir;
    WorkerPool pool;
    MainWindow window(pool);
    QLineEdit* address = window.controls().addressBox;
    const QString texts[] = {QString::fromUtf8(first), QString::fromUtf8(second)};
    int turn = 0;
    for (auto _ : state) {
        address->setText(texts[turn]);
        turn ^= 1;
    }
    benchmark::DoNotOptimize(window.ruleWindow()->selectedPosition());
}
// The last rule, 易读: all 20 sites are compared before the match.
BENCHMARK_CAPTURE(BM_LookUpPerKeystroke, last_rule, "http://www.yiduxs.net/book/1/",
                  "http://www.yiduxs.net/book/12/")
    ->Unit(benchmark::kMicrosecond);
// No rule: the walk goes through all 20, and nothing is shown.
BENCHMARK_CAPTURE(BM_LookUpPerKeystroke, no_rule, "http://unknown.example/a",
                  "http://unknown.example/ab")
    ->Unit(benchmark::kMicrosecond);

std::string ChapterListPage(int links) {
    const std::string chapter = Gbk("章 风起云涌之时");
    return testing::ChapterListPage(
        Gbk("万章之书"), Gbk("某人"), testing::Ids(1, links),
        [&chapter](int number) { return Gbk("第") + std::to_string(number) + chapter; });
}

// Ends the fetch's closing notice at once, so the next round can start.
void CloseNotices() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) box->done(0);
    }
}

// From the click on "获取章节标题" until the last row is painted: the page's transfer over
// loopback, decoding, the three patterns, handing 10,000 rows to the window and showing them.
// The window thread's longest pause in that time is reported as max_stall_ms.
void BM_FetchTenThousandRows(benchmark::State& state) {
    testing::TemporaryWorkDir dir;
    testing::TestSite site;
    site.Serve("/book/1/", testing::Page(ChapterListPage(10000), "text/html; charset=gbk"));

    WorkerPool pool;
    MainWindow window(pool);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("window not shown");
    const MainWindowControls& controls = window.controls();
    controls.addressBox->setText(QString::fromStdString(site.Address("/book/1/")));
    RuleWindow* rules = window.ruleWindow();
    rules->fieldBox(RuleField::kTitlePattern)->setText("<h1>(.*?)</h1>");
    rules->fieldBox(RuleField::kAuthorPattern)->setText(QStringLiteral("<p>作者：(.*?)</p>"));
    rules->fieldBox(RuleField::kListPattern)->setText("<dd><a href=\"(.*?)\">(.*?)</a></dd>");
    ChapterListView* list = controls.chapterList;

    double longestStall = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        const auto start = std::chrono::steady_clock::now();
        sinceTick.start();
        ticker.start(1);
        controls.fetchButton->click();
        const bool listed =
            QTest::qWaitFor([&] { return window.chapterModel()->rowCount() == 10000; }, 30000);
        list->scrollToBottom();
        list->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        ticker.stop();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        longestStall = std::max(longestStall, stall);
        if (!listed) state.SkipWithError("rows missing");

        CloseNotices();
        if (!QTest::qWaitFor([&] { return !window.fetching(); }, 5000)) {
            state.SkipWithError("fetch did not end");
        }
    }
    state.counters["max_stall_ms"] = longestStall;
}
BENCHMARK(BM_FetchTenThousandRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's part alone: 10,000 rows into the model, scrolled to the last and painted.
void BM_ShowTenThousandRows(benchmark::State& state) {
    std::vector<ChapterRow> rows;
    for (int number = 1; number <= 10000; ++number) {
        rows.push_back({std::to_string(number), Gbk("第" + std::to_string(number) + "章"),
                        std::to_string(number) + ".html", RowStatus::kWaiting, true});
    }
    ChapterListModel model;
    ChapterListView view(&model);
    view.resize(480, 312);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) state.SkipWithError("list not shown");
    for (auto _ : state) {
        model.setRows(rows);
        view.scrollToBottom();
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_ShowTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lorvane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
