// The browser path of a run, with the rendering browser replaced by pages written here: what the
// window's browser hands over is plain text, and everything after that is this code's.
#include "core/download/chapter_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "core/book/book_files.h"
#include "core/download/download_run.h"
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
                            "/c/" + std::to_string(number), RowStatus::kWaiting, true});
        }
        table_.SetRows(rows);
    }

    DownloadSettings Settings() const {
        DownloadSettings settings;
        settings.addressPrefix = "http://example.test";
        settings.leftMarker = kLeft;
        settings.rightMarker = kRight;
        settings.book = PlainBookPaths(kTitle, Gbk("某人"));
        return settings;
    }

    // What a page shows on its next reading: each address shows its pages in turn, the last one
    // again and again.
    std::string Show(const std::string& address) {
        ++reads_[address];
        std::vector<std::string>& shown = pages_[address];
        if (shown.empty()) return {};
        std::string page = shown.front();
        if (shown.size() > 1) shown.erase(shown.begin());
        return page;
    }

    // Walks the run's rows the way the window does, one reading per attempt; `beforeRow` runs
    // before each row is asked for. Returns the rows taken.
    int Walk(DownloadRun& run, const std::function<void()>& beforeRow = {}) {
        run.StartCapture();
        int taken = 0;
        for (;;) {
            if (beforeRow) beforeRow();
            const std::optional<int> row = run.NextCaptureRow();
            if (!row) return taken;
            ++taken;
            RowCapture capture(run.Downloader(), *row);
            while (capture.Take(Show(capture.Address())) == RowCapture::Offer::kTooShort &&
                   capture.NextAttempt()) {
            }
        }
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

    EXPECT_EQ(Walk(run), 3);

    EXPECT_EQ(Chapter(0), Gbk("第1章\r\n") + kTen + "\r\n");
    EXPECT_EQ(table_.Row(0).status, RowStatus::kDone);
    EXPECT_FALSE(table_.Row(0).checked);

    EXPECT_EQ(reads_["http://example.test/c/2"], kCaptureAttempts);
    EXPECT_EQ(statuses.Of(1),
              (std::vector<std::string>{Gbk("正在下载"), Gbk("重试下载2"), Gbk("重试下载3"),
                                        Gbk("重试下载4"), Gbk("重试下载5"), Gbk("失败3次")}));
    EXPECT_TRUE(table_.Row(1).checked);
    EXPECT_FALSE(std::filesystem::exists(ChapterFilePath(kTitle, 1)));

    EXPECT_EQ(reads_["http://example.test/c/3"], 5);
    EXPECT_EQ(table_.Row(2).status, RowStatus::kDone);

    EXPECT_EQ(reads_.count("http://example.test/c/4"), 0u);
    EXPECT_EQ(table_.Row(3).status, RowStatus::kWaiting);

    EXPECT_EQ(run.FailedCount(), 1);
    EXPECT_EQ(run.DownloadedCount(), 2);
    EXPECT_EQ(run.Finish(true), RunOutcome::kChaptersFailed);
    // The browser path never needs the pool.
    EXPECT_EQ(pool_.State(), WorkerPool::kStopped);
}

TEST_F(CaptureRunTest, StopEndsTheWalkBeforeTheNextRow) {
    DownloadRun run(pool_, table_, Settings());
    pages_["http://example.test/c/1"] = {"", "", RenderedPage(kTen)};
    int rowsAsked = 0;

    EXPECT_EQ(Walk(run,
                   [&] {
                       if (++rowsAsked == 2) run.Stop();
                   }),
              1);

    EXPECT_EQ(table_.Row(0).status, RowStatus::kDone);
    EXPECT_EQ(reads_.size(), 1u);
    EXPECT_EQ(table_.Row(1).status, RowStatus::kWaiting);
    EXPECT_EQ(run.Finish(true), RunOutcome::kStopped);
}

TEST_F(CaptureRunTest, AStopLiftsAPause) {
    DownloadRun run(pool_, table_, Settings());
    run.StartCapture();
    EXPECT_TRUE(run.Pause());
    EXPECT_TRUE(run.CapturePaused());
    EXPECT_EQ(pool_.State(), WorkerPool::kStopped);  // the browser path's pause holds no pool
    run.Stop();
    EXPECT_FALSE(run.CapturePaused());
    EXPECT_EQ(run.NextCaptureRow(), std::nullopt);
}

TEST_F(CaptureRunTest, AChapterThatCannotBeWrittenIsAFailure) {
    pages_["http://example.test/c/1"] = {RenderedPage(kTen)};
    // A file where the book folder should be.
    WriteFileAtomically(BookFolderPath(kTitle), "x");
    DownloadRun run(pool_, table_, Settings());
    run.StartCapture();
    RowCapture capture(run.Downloader(), 0);
    EXPECT_EQ(capture.Take(Show(capture.Address())), RowCapture::Offer::kSaveFailed);
    EXPECT_EQ(table_.Row(0).status, RowStatus::kSaveFailed);
    EXPECT_TRUE(table_.Row(0).checked);
    EXPECT_EQ(run.FailedCount(), 1);
}

}  // namespace
}  // namespace lorvane
