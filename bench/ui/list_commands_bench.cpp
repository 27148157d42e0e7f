// Each chapter list command on 10,000 rows, clicked on its real button, until the list has been
// painted again. The move commands' input box is answered as soon as it is up. Every round starts
// from the same list: rows numbered 1 to 10,000 and, where a command works on the highlight, every
// other row highlighted (5,000 separate rows, the hardest case for the highlight).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "core/pool/worker_pool.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/main_window.h"

namespace lorvane {
namespace {

constexpr int kRows = 10000;

std::vector<ChapterRow> TenThousandRows() {
    std::vector<ChapterRow> rows;
    rows.reserve(kRows);
    for (int number = 1; number <= kRows; ++number) {
        rows.push_back({std::to_string(number), Gbk("第" + std::to_string(number) + "章 风起云涌"),
                        std::to_string(number) + ".html", RowStatus::kWaiting, number % 3 != 0});
    }
    return rows;
}

std::vector<int> EveryOtherRow() {
    std::vector<int> rows;
    for (int row = 1; row < kRows; row += 2) rows.push_back(row);
    return rows;
}

// Answers the move distance with "1" as soon as the box is up.
void AnswerDistanceBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* input = qobject_cast<QInputDialog*>(widget);
        if (input == nullptr || !input->isVisible()) continue;
        input->setTextValue(QStringLiteral("1"));
        input->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }
}

using Button = QPushButton* MainWindowControls::*;

void BM_ListCommand(benchmark::State& state, Button button, bool highlighted) {
    testing::TemporaryWorkDir dir;
    WorkerPool pool;
    MainWindow window(pool);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("window not shown");
    const MainWindowControls& controls = window.controls();
    ChapterListView* list = controls.chapterList;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, &AnswerDistanceBoxes);
    answering.start(0);
    const std::vector<ChapterRow> rows = TenThousandRows();
    const std::vector<int> highlight = EveryOtherRow();
    // The scroll position of a user somewhere in the middle of the book.
    const int middle = kRows / 2;

    for (auto _ : state) {
        window.chapterModel()->setRows(rows);
        if (highlighted) list->highlightRows(highlight);
        list->scrollToRow(middle);
        list->viewport()->repaint();
        const auto start = std::chrono::steady_clock::now();
        (controls.*button)->click();
        list->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (window.chapterModel()->rowCount() == 0) state.SkipWithError("list emptied");
    }
}

#define LIST_COMMAND(name, button, highlighted)                                       \
    BENCHMARK_CAPTURE(BM_ListCommand, name, &MainWindowControls::button, highlighted) \
        ->UseManualTime()                                                             \
        ->Unit(benchmark::kMillisecond)

LIST_COMMAND(mark_all, markAllButton, false);
LIST_COMMAND(invert_all, invertAllButton, false);
// The boxes as they start: from row 1, every 4th row, to row 9999.
LIST_COMMAND(every_nth_default, everyNthButton, false);
LIST_COMMAND(toggle_5000_highlighted, toggleHighlightedButton, true);
LIST_COMMAND(delete_5000_highlighted, deleteHighlightedButton, true);
LIST_COMMAND(move_up_5000_highlighted, moveUpButton, true);
LIST_COMMAND(move_down_5000_highlighted, moveDownButton, true);

}  // namespace
}  // namespace lorvane
