/*
 * Each report from the run only records what changed and starts the single-shot timer if it is not
 * already running, so every report inside one frame shares one flush. The flush applies the
 * highlights in two batches, scrolls to the last started row, refreshes the changed rows as one
 * span and writes the highest count, then clears what it gathered.
 */
#include "ui/run_display.h"

#include <algorithm>
#include <vector>

#include "core/download/download_texts.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace lorvane {
namespace {

// About two frames: the list follows the run smoothly and costs it next to nothing.
constexpr int kFrameMs = 30;

}  // namespace

RunDisplay::RunDisplay(MainWindow& window) : QObject(&window), window_(window) {
    frame_.setSingleShot(true);
    connect(&frame_, &QTimer::timeout, this, &RunDisplay::flush);
}

void RunDisplay::rowStarted(int row) {
    highlight_[row] = true;
    lastStarted_ = row;
    gathered();
}

void RunDisplay::rowSettled(int row) {
    highlight_[row] = false;
    gathered();
}

void RunDisplay::rowChanged(int row) {
    // The span grows to cover every reported row: rows 7, 3 and 9 in one frame give one refresh of
    // rows 3 to 9.
    firstChanged_ = firstChanged_ < 0 ? row : std::min(firstChanged_, row);
    lastChanged_ = std::max(lastChanged_, row);
    gathered();
}

void RunDisplay::progress(int downloadedCount) {
    progress_ = std::max(progress_.value_or(0), downloadedCount);
    gathered();
}

void RunDisplay::gathered() {
    if (!frame_.isActive()) frame_.start(kFrameMs);
}

void RunDisplay::flush() {
    frame_.stop();
    ChapterListView* list = window_.controls().chapterList;
    std::vector<int> rows[2];  // rows to let go of, rows to highlight
    // The bool picks the vector, false into rows[0] and true into rows[1]; a row started and
    // settled in the same frame lands where its last report puts it.
    for (const auto& [row, highlighted] : highlight_) rows[highlighted].push_back(row);
    list->changeHighlight(rows[0], false);
    list->changeHighlight(rows[1], true);
    highlight_.clear();
    if (lastStarted_ >= 0) list->scrollToRow(lastStarted_);
    lastStarted_ = -1;
    if (firstChanged_ >= 0) window_.chapterModel()->refreshRows(firstChanged_, lastChanged_);
    firstChanged_ = lastChanged_ = -1;
    if (progress_ && !statusHeld_) window_.setStatus(FromGbk(ProgressText(*progress_)));
    progress_.reset();
}

}  // namespace lorvane
