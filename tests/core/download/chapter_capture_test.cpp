// The browser path of a run, with the rendering browser replaced by pages written here: what the
// window's browser hands over is plain text, and everything after that is this code's.
#include "core/download/chapter_capture.h"

#include <gtest/gtest.h>

#include <map>

#include "core/download/book_files.h"
#include "core/download/download_run.h"
#include "core/download/download_texts.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/status_log.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::StatusLog;
using testing::TemporaryWorkDir;

const std::string kLeft = Gbk("正在玩命为您加载中，请稍后！");
const std::string kRight = Gbk("上一章");
const std::string kTitle = Gbk("动态书");

std::string RenderedPage(const std::string& body) {
    return Gbk("首页 书架\r\n") + kLeft + body + kRight + Gbk(" 下一章");
}

// Ten Chinese characters: 20 bytes, just enough; nine are not.
const std::string kTen = Gbk("一二三四五六七八九十");
const std::string kNine = Gbk("一二三四五六七八九");

TEST(CapturedTextMeasure, CountsBytesThatAreNotBlanks) {
    struct Case {
        std::string body;
        size_t measure;
    };
    const Case cases[] = {
        {"", 0},
        {std::string(12, ' ') + Gbk("　　　　　　　　　　　　　"), 0},
        {Gbk("　一 二　"), 4},
        {kNine, 18},
        {kTen, 20},
        {"\r\n\t", 3},
        // A1 A1 across two characters is no full-width blank.
        {"\xB0\xA1\xA1\xB0", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(CapturedTextMeasure(c.body), c.measure) << c.body;
}

class CaptureRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<ChapterRow> rows;
        for (int number = 1; number <= 4; ++number) {
            rows.push_back({std::to_string(number), Gbk("第") + std::to_string(number) + Gbk("章"),
                            "/c/" + std::to_string(number), Gbk("等待下载"), true});
        }
        table_.SetRows(rows);
    }

    DownloadSettings Settings() const {
        DownloadSettings settings;
        settings.addressPrefix = "http://example.test";
        settings.leftMarker = kLeft;
        settings.rightMarker = kRight;
        settings.bookTitle = kTitle;
        return settings;
    }

    // Each address shows its pages in turn, the last one again and again.
    PageReader Reader() {
        return [this](const std::string& address) -> std::optional<std::string> {
            ++reads_[address];
            std::vector<std::string>& shown = pages_[address];
            if (shown.empty()) return std::string();
            std::string page = shown.front();
            if (shown.size() > 1) shown.erase(shown.begin());
            return page;
        };
    }
    std::string Chapter(int row) const {
        return ReadWholeFile(ChapterFilePath(kTitle, row)).value_or("<missing>");
    }

    TemporaryWorkDir workDir_;
    WorkerPool pool_;
    ChapterTable table_;
    std::map<std::string, std::vector<std::string>> pages_;
    std::map<std::string, int> reads_;
};

TEST_F(CaptureRunTest, ShortBodiesAreReadAgainUpToFiveTimes) {
    pages_["http://example.test/c/1"] = {RenderedPage(kTen + Gbk("<p>"))};
    pages_["http://example.test/c/2"] = {RenderedPage(kNine)};
    pages_["http://example.test/c/3"] = {RenderedPage(""), RenderedPage(" "), "", "",
                                         RenderedPage(Gbk("　第五次才到了，") + kTen)};
    table_.SetChecked(3, false);
    StatusLog statuses(table_);
    DownloadRun run(pool_, table_, Settings());

    EXPECT_EQ(run.CaptureRows(Reader()), 3);

    EXPECT_EQ(Chapter(0), Gbk("第1章\r\n") + kTen + "\r\n");
    EXPECT_EQ(table_.Row(0).status, StatusDone());
    EXPECT_FALSE(table_.Row(0).checked);

    EXPECT_EQ(reads_["http://example.test/c/2"], kCaptureAttempts);
    EXPECT_EQ(statuses.Of(1),
              (std::vector<std::string>{StatusDownloading(), StatusRetrying(2), StatusRetrying(3),
                                        StatusRetrying(4), StatusRetrying(5), StatusFailed()}));
    EXPECT_TRUE(table_.Row(1).checked);
    EXPECT_FALSE(std::filesystem::exists(ChapterFilePath(kTitle, 1)));

    EXPECT_EQ(reads_["http://example.test/c/3"], 5);
    EXPECT_EQ(table_.Row(2).status, StatusDone());

    EXPECT_EQ(reads_.count("http://example.test/c/4"), 0u);
    EXPECT_EQ(table_.Row(3).status, Gbk("等待下载"));

    EXPECT_EQ(run.FailedCount(), 1);
    EXPECT_EQ(run.DownloadedCount(), 2);
    EXPECT_EQ(run.Finish(true, Gbk("某人")), RunOutcome::kChaptersFailed);
    // The browser path never needs the pool.
    EXPECT_EQ(pool_.State(), WorkerPool::kStopped);
}

TEST_F(CaptureRunTest, StopLetsTheRowUnderWayFinishThenEndsTheWalk) {
    DownloadRun run(pool_, table_, Settings());
    pages_["http://example.test/c/1"] = {"", "", RenderedPage(kTen)};
    PageReader read = Reader();
    PageReader stopOnFirstRead = [&](const std::string& address) {
        if (reads_.empty()) run.Stop();
        return read(address);
    };

    EXPECT_EQ(run.CaptureRows(stopOnFirstRead), 1);

    EXPECT_EQ(table_.Row(0).status, StatusDone());
    EXPECT_EQ(reads_.size(), 1u);
    EXPECT_EQ(table_.Row(1).status, Gbk("等待下载"));
    EXPECT_EQ(run.Finish(true, Gbk("某人")), RunOutcome::kStopped);
}

TEST_F(CaptureRunTest, PauseHoldsBetweenRowsAndAStopLiftsIt) {
    pages_["http://example.test/c/1"] = {RenderedPage(kTen)};
    DownloadRun run(pool_, table_, Settings());
    PageReader read = Reader();
    PageReader pauseOnRead = [&](const std::string& address) {
        EXPECT_TRUE(run.Pause());
        return read(address);
    };
    std::vector<bool> pausedBeforeRow;
    auto beforeEachRow = [&] {
        pausedBeforeRow.push_back(run.CapturePaused());
        if (run.CapturePaused()) run.Stop();
    };

    run.CaptureRows(pauseOnRead, beforeEachRow);

    EXPECT_EQ(pausedBeforeRow, (std::vector<bool>{false, true}));
    EXPECT_FALSE(run.CapturePaused());
    EXPECT_EQ(table_.Row(0).status, StatusDone());
    EXPECT_EQ(reads_.size(), 1u);
}

TEST_F(CaptureRunTest, AnAbandonedReadLeavesTheRowAsItWas) {
    DownloadRun run(pool_, table_, Settings());
    std::vector<std::pair<int, CaptureOutcome>> outcomes;
    run.CaptureRows([](const std::string&) { return std::optional<std::string>(); }, {},
                    [&](int row, CaptureOutcome outcome) { outcomes.emplace_back(row, outcome); });

    EXPECT_EQ(outcomes,
              (std::vector<std::pair<int, CaptureOutcome>>{{0, CaptureOutcome::kAbandoned}}));
    EXPECT_TRUE(table_.Row(0).checked);
    EXPECT_EQ(table_.Row(0).status, StatusDownloading());
    EXPECT_EQ(run.FailedCount(), 0);
}

TEST_F(CaptureRunTest, AChapterThatCannotBeWrittenIsAFailure) {
    pages_["http://example.test/c/1"] = {RenderedPage(kTen)};
    table_.SetChecked(1, false);
    table_.SetChecked(2, false);
    table_.SetChecked(3, false);
    // A file where the book folder should be.
    WriteFileAtomically(BookFolderPath(kTitle), "x");
    DownloadRun run(pool_, table_, Settings());
    std::vector<CaptureOutcome> outcomes;
    run.CaptureRows(Reader(), {},
                    [&](int, CaptureOutcome outcome) { outcomes.push_back(outcome); });

    EXPECT_EQ(outcomes, std::vector<CaptureOutcome>{CaptureOutcome::kFailed});
    EXPECT_EQ(table_.Row(0).status, StatusSaveFailed());
    EXPECT_TRUE(table_.Row(0).checked);
    EXPECT_EQ(run.FailedCount(), 1);
}

}  // namespace
}  // namespace lorvane
