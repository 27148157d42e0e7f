// The bookshelf window with 500 books: reading them in as it is shown, a keystroke in its filter
// box, a click on a column's head, and the reports of a check over every book, each with the
// table painted.
#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/pool/worker_pool.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/shelf_model.h"
#include "ui/shelf_window.h"

namespace lorvane {
namespace {

constexpr int kBooks = 500;

// 500 book folders of 1,000 chapters each (their indexes: the shelf reads nothing else), and the
// shelf window shown over them.
class Shelf {
  public:
    Shelf() : window_(pool_) {
        for (int book = 0; book < kBooks; ++book) {
            const std::string title = Gbk("书名") + std::to_string(book);
            const std::string list = "http://site" + std::to_string(book % 20) + ".example/b" +
                                     std::to_string(book) + "/";
            BookIndex index{{list + "index.html", title, Gbk("作者") + std::to_string(book % 7)},
                            {}};
            for (int number = 1; number <= 1000; ++number) {
                index.chapters[number] = {list + std::to_string(number) + ".html", "t", 5};
            }
            std::filesystem::create_directory(BookFolderPath(title));
            WriteBookIndex(BookFolderPath(title), index);
        }
        shelf_ = new ShelfWindow(window_, pool_, &window_);
        shelf_->show();
        // Ready only if the window was exposed and its model already holds all 500 rows; otherwise
        // every benchmark below is skipped.
        ready_ = QTest::qWaitForWindowExposed(shelf_) && shelf_->model()->rowCount() == kBooks;
    }

    bool ready() const { return ready_; }
    ShelfWindow& window() { return *shelf_; }
    QTableView* table() { return shelf_->controls().table; }
    void paint() { table()->viewport()->repaint(); }

  private:
    // Declaration order matters: the work directory must exist before the folders are written, and
    // pool_ must be built before window_, which is constructed from it.
    testing::TemporaryWorkDir dir_;
    WorkerPool pool_;
    MainWindow window_;
    ShelfWindow* shelf_ = nullptr;
    bool ready_ = false;
};

void BM_ShelfShown(benchmark::State& state) {
    Shelf shelf;
    // After SkipWithError the benchmark loop body does not run, so a shelf that failed to appear
    // is never timed.
    if (!shelf.ready()) state.SkipWithError("shelf not shown");
    for (auto _ : state) {
        // Each round reads all 500 indexes in again, not only the paint.
        shelf.window().reload();
        shelf.paint();
    }
}
BENCHMARK(BM_ShelfShown)->Unit(benchmark::kMillisecond);

void BM_ShelfFilterKeystroke(benchmark::State& state) {
    Shelf shelf;
    if (!shelf.ready()) state.SkipWithError("shelf not shown");
    QLineEdit* filter = shelf.window().controls().filterBox;
    // The two texts alternate so that every setText is a real change, one character apart, as a
    // keystroke would be.
    const QString texts[] = {QStringLiteral("书名1"), QStringLiteral("书名12")};
    int turn = 0;
    for (auto _ : state) {
        filter->setText(texts[turn]);
        turn ^= 1;
        shelf.paint();
    }
}
BENCHMARK(BM_ShelfFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_ShelfSortByAuthor(benchmark::State& state) {
    Shelf shelf;
    if (!shelf.ready()) state.SkipWithError("shelf not shown");
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        shelf.table()->sortByColumn(ShelfModel::kAuthorColumn, order);
        // Flipping the order makes every round sort again, instead of finding the table already
        // sorted.
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        shelf.paint();
    }
}
BENCHMARK(BM_ShelfSortByAuthor)->Unit(benchmark::kMillisecond);

// A check's reports reach the table book by book: being checked, then checked.
void BM_ShelfCheckReports(benchmark::State& state) {
    Shelf shelf;
    if (!shelf.ready()) state.SkipWithError("shelf not shown");
    ShelfModel* model = shelf.window().model();
    for (auto _ : state) {
        // Each book gets two reports, checking then checked, so one round is 1,000 model updates;
        // newChapters cycles 0, 1, 2, 3 over the rows.
        for (int row = 0; row < kBooks; ++row) {
            ShelfBookReport report;
            report.state = ShelfBookState::kChecking;
            model->setReport(row, report);
            report.state = ShelfBookState::kChecked;
            report.comparison.newChapters = row % 4;
            model->setReport(row, report);
        }
        shelf.paint();
    }
    // Items are counted as books, 500 per round, not as setReport calls.
    state.SetItemsProcessed(state.iterations() * kBooks);
}
BENCHMARK(BM_ShelfCheckReports)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lorvane
