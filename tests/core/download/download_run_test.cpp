/*
 * Tests DownloadRun against a local TestSite that serves each chapter path a list of scripted
 * replies, one per hit, with the last repeated. Each test fills a ChapterTable, starts a run on a
 * WorkerPool and waits until the run is idle. It then checks the chapter files, the row statuses
 * and checks, the site's hit counts and timings, and the outcome of Finish(true), which merges the
 * book only when every row was saved. The fixture's work dir, site, pool and table are shared by
 * every run in a test. Several tests start a second run on the same pool or table to show what a
 * finished or stopped run leaves behind.
 */
#include "core/download/download_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/book/book_files.h"
#include "core/book/book_merge.h"
#include "core/download/chapter_text.h"
#include "core/download/download_texts.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/eventually.h"
#include "support/file_size_limit.h"
#include "support/gzip_bytes.h"
#include "support/hanging_lookup.h"
#include "support/status_log.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::ChapterPage;
using testing::ChapterPath;
using testing::ChapterRows;
using testing::Eventually;
using testing::HoldsThroughout;
using testing::kLeftMarker;
using testing::kRightMarker;
using testing::Page;
using testing::Reply;
using testing::StatusLog;
using testing::TemporaryWorkDir;
using testing::TestSite;

// What the merged book puts between two chapter texts, as the merge expectations below show.
const std::string kSeparator = "\r\n\r\n";
// A missing file reads as "<missing>", so a failed comparison shows that text instead of an empty
// string that could pass for an empty chapter.
std::string ReadFile(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or("<missing>");
}

// A 200 reply whose body is gzip-compressed and labelled so, which makes the run decompress the
// bytes before it can find the markers or the charset.
Reply GzipPage(const std::string& utf8Page) {
    return Reply{200, testing::GzipBytes(utf8Page), {{"Content-Encoding", "gzip"}}};
}

// Only the direct entries of the folder, with names alone; a set, so the comparison ignores the
// order of the directory listing.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What the callbacks saw.
struct CallbackLog {
    // The callbacks are called from the pool's threads, so each Add takes this lock before it
    // touches a list.
    std::mutex mutex;
    std::vector<int> started;
    std::vector<int> saved;
    std::vector<int> progress;

    // The lambdas capture this, so the log must outlive the run that calls them; each test keeps
    // it on the stack beside the run.
    DownloadCallbacks Callbacks() {
        DownloadCallbacks callbacks;
        callbacks.rowStarted = [this](int row) { Add(started, row); };
        callbacks.rowSettled = [this](int row) { Add(saved, row); };
        callbacks.progress = [this](int count) { Add(progress, count); };
        return callbacks;
    }
    void Add(std::vector<int>& list, int value) {
        std::lock_guard lock(mutex);
        list.push_back(value);
    }
};

// Members are constructed in order, so the temporary work dir exists before the site, pool and
// table, and it is destroyed last.
class DownloadRunTest : public ::testing::Test {
  protected:
    DownloadSettings Settings(const std::string& title = Gbk("书名"),
                              const std::string& author = Gbk("作者")) {
        DownloadSettings settings;
        // Chapter addresses are the site's root plus each row's path, and the markers are those of
        // the test support, so the run cuts out the body ChapterPage is built with.
        settings.addressPrefix = site_.Root();
        settings.leftMarker = kLeftMarker;
        settings.rightMarker = kRightMarker;
        settings.book = PlainBookPaths(title, author);
        return settings;
    }

    TemporaryWorkDir workDir_;
    TestSite site_;
    WorkerPool pool_;
    ChapterTable table_;
};

TEST_F(DownloadRunTest, GbkSiteWithEmptyPagesErrorsAndPagesWithoutMarkers) {
    table_.SetRows(ChapterRows(6));
    // Chapter 1 shows entity and tag cleaning. Chapters 2 and 3 start with empty pages, 4 has no
    // markers, 5 answers 404, and 6 answers 500 once.
    site_.Serve(ChapterPath(1), Page(ChapterPage(Gbk("第一段<BR>第二段&nbsp;完"))));
    site_.Serve(ChapterPath(2), {Page(""), Page(ChapterPage(Gbk("二")))});
    site_.Serve(ChapterPath(3), {Page(""), Page(""), Page(ChapterPage(Gbk("三<p>")))});
    site_.Serve(ChapterPath(4), Page(Gbk("<html>没有标记</html>")));
    site_.Serve(ChapterPath(5), Reply{404, ChapterPage(Gbk("找不到")), {}});
    site_.Serve(ChapterPath(6), {Reply{500, ChapterPage("oops"), {}}, Page(ChapterPage("6"))});
    // A chapter file of an earlier run is replaced; one the run cannot save is left alone.
    std::filesystem::create_directory(BookFolderPath(Gbk("书名")));
    // Row 0 will be saved over "old". Row 3 fails and keeps "old 4", so a failed row never wipes
    // an earlier run's file.
    ASSERT_TRUE(WriteFileAtomically(ChapterFilePath(Gbk("书名"), 0), "old"));
    ASSERT_TRUE(WriteFileAtomically(ChapterFilePath(Gbk("书名"), 3), "old 4"));

    StatusLog statuses(table_);
    CallbackLog callbacks;
    DownloadRun run(pool_, table_, Settings(), callbacks.Callbacks());
    // All six rows are checked, so Start takes all six.
    EXPECT_EQ(run.Start(), 6);
    run.WaitUntilIdle();

    const std::string title = Gbk("书名");
    EXPECT_EQ(ReadFile(ChapterFilePath(title, 0)), Gbk("第1章\r\n第一段\r\n第二段 完"));
    EXPECT_EQ(ReadFile(ChapterFilePath(title, 1)), Gbk("第2章\r\n二"));
    EXPECT_EQ(ReadFile(ChapterFilePath(title, 2)), Gbk("第3章\r\n三\r\n"));
    EXPECT_EQ(ReadFile(ChapterFilePath(title, 3)), "old 4");
    EXPECT_EQ(ReadFile(ChapterFilePath(title, 5)), Gbk("第6章\r\n6"));
    // 5.txt is missing because row 4 fails and never had a file, while 4.txt is only the old one.
    EXPECT_EQ(FilesIn(BookFolderPath(title)),
              (std::set<std::string>{"1.txt", "2.txt", "3.txt", "4.txt", "6.txt"}));

    // A page without the markers is no chapter: retried like an empty page, then failed.
    const std::vector<int> hits = {1, 2, 3, 3, 3, 2};
    const std::vector<RowFailure> failures = {
        {}, {}, {}, {FailureReason::kNoMarkers, ""}, {FailureReason::kHttpStatus, "404"}, {}};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(site_.Hits(ChapterPath(row + 1)), hits[row]) << "row " << row;
        const ChapterRow chapter = table_.Row(row);
        const bool failed = row == 3 || row == 4;
        EXPECT_EQ(chapter.status, failed ? RowStatus::kFailed : RowStatus::kDone) << "row " << row;
        // A failed row stays checked so the next run takes it again; a saved row is unchecked.
        EXPECT_EQ(chapter.checked, failed) << "row " << row;
        EXPECT_EQ(chapter.failure, failures[row]) << "row " << row;
    }
    for (int row : {2, 3}) {
        // Each attempt after the first posts its own retry status, and the last status is either
        // done or the three-failure text.
        EXPECT_EQ(statuses.Of(row),
                  (std::vector<std::string>{Gbk("正在下载"), Gbk("重试下载2"), Gbk("重试下载3"),
                                            Gbk(row == 2 ? "下载完毕" : "失败3次")}));
    }
    EXPECT_EQ(run.DownloadedCount(), 4);
    EXPECT_EQ(run.FailedCount(), 2);

    // Rows are started and settled on pool threads in any order, so those lists are sorted.
    // Progress is not sorted: it counts saved chapters upward, 1 to 4, and only the four saved
    // rows settle.
    std::sort(callbacks.started.begin(), callbacks.started.end());
    EXPECT_EQ(callbacks.started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    std::sort(callbacks.saved.begin(), callbacks.saved.end());
    EXPECT_EQ(callbacks.saved, (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(callbacks.progress, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ProgressText(3), Gbk("3个章节内容已下载，请等候章节内容下载完毕..."));

    // With failed rows, Finish reports kChaptersFailed and writes no book. MergeBook afterwards
    // joins only rows 0, 1, 2 and 5, so the stale 4.txt of failed row 3 stays out of the book.
    EXPECT_EQ(run.Finish(true), RunOutcome::kChaptersFailed);
    EXPECT_FALSE(std::filesystem::exists(MergedBookPath(title, Gbk("作者"))));
    ASSERT_TRUE(MergeBook(table_, PlainBookPaths(title, Gbk("作者"))));
    EXPECT_EQ(ReadFile("书名(作者).txt"),
              Gbk("第1章\r\n第一段\r\n第二段 完") + kSeparator + Gbk("第2章\r\n二") + kSeparator +
                  Gbk("第3章\r\n三\r\n") + kSeparator + Gbk("第6章\r\n6"));
}

TEST_F(DownloadRunTest, GzipUtf8SiteIsSavedAsGbkAndMerged) {
    table_.SetRows(ChapterRows(2));
    // The page is UTF-8, declared by its meta tag, yet the file is expected in GBK; entities
    // become quotes and the uppercase </P> becomes a line break.
    site_.Serve(ChapterPath(1),
                GzipPage("<meta charset=\"utf-8\">" + ChapterPage("甲&ldquo;乙&rdquo;</P>丙")));
    site_.Serve(ChapterPath(2), {Page(""), GzipPage(ChapterPage("“引号”&hellip;"))});

    DownloadRun run(pool_, table_, Settings());
    run.Start();
    run.WaitUntilIdle();

    const std::string first = Gbk("第1章\r\n甲“乙”\r\n丙");
    const std::string second = Gbk("第2章\r\n“引号”…");
    EXPECT_EQ(ReadFile(ChapterFilePath(Gbk("书名"), 0)), first);
    EXPECT_EQ(ReadFile(ChapterFilePath(Gbk("书名"), 1)), second);
    // The empty first reply costs chapter 2 one retry, so it is hit twice.
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 2);
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
    EXPECT_EQ(ReadFile("书名(作者).txt"), first + kSeparator + second);
}

TEST_F(DownloadRunTest, ThrottledAnswersWaitAsRetryAfterAsksUpToTheCap) {
    using std::chrono::milliseconds;
    table_.SetRows(ChapterRows(3));
    site_.Serve(ChapterPath(1),
                {Reply{503, "busy", {{"Retry-After", "1"}}}, Page(ChapterPage("1"))});
    site_.Serve(ChapterPath(2),
                {Reply{429, "slow down", {{"Retry-After", "30"}}}, Page(ChapterPage("2"))});
    // A date cannot be waited for here; the next attempt follows at once.
    site_.Serve(ChapterPath(3), {Reply{503, "", {{"Retry-After", "Wed, 21 Oct 2037 07:28:00 GMT"}}},
                                 Page(ChapterPage("3"))});
    DownloadSettings settings = Settings();
    // Both Retry-After values, 1 s and 30 s, are cut to 300 ms. The checks allow 280 ms for timer
    // slack, and the upper bound shows the 30 s wait was not taken in full.
    settings.retryAfterCap = milliseconds(300);  // below both asked-for waits
    DownloadRun run(pool_, table_, settings);
    run.Start();
    run.WaitUntilIdle();
    EXPECT_EQ(run.DownloadedCount(), 3);
    for (int number : {1, 2}) {
        const auto times = site_.HitTimes(ChapterPath(number));
        ASSERT_EQ(times.size(), 2u);
        EXPECT_GE(times[1] - times[0], milliseconds(280)) << number;
        EXPECT_LT(times[1] - times[0], milliseconds(10000)) << number;
    }

    // With the cap of 30 s, Retry-After: 1 is waited for in full.
    ChapterTable again;
    again.SetRows(ChapterRows(1));
    site_.Serve(ChapterPath(1),
                {Reply{503, "busy", {{"Retry-After", "1"}}}, Page(ChapterPage("1"))});
    DownloadRun second(pool_, again, Settings());
    second.Start();
    second.WaitUntilIdle();
    const auto times = site_.HitTimes(ChapterPath(1));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], milliseconds(980));
    EXPECT_EQ(again.Row(0).status, RowStatus::kDone);
}

TEST_F(DownloadRunTest, PauseThenStopDropsTheHeldRows) {
    table_.SetRows(ChapterRows(4));
    for (int number = 1; number <= 4; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(std::to_string(number))));
    }
    // The held page keeps row 0 in flight until Release, so the pause lands while a transfer is
    // running.
    site_.Hold(ChapterPath(1));
    // Create(1, 1) limits the pool before the run starts, so the held row 0 is the only transfer
    // at the moment of the pause.
    pool_.Create(1, 1);
    DownloadRun run(pool_, table_, Settings());
    EXPECT_EQ(run.Start(), 4);
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(1), 1));
    EXPECT_TRUE(run.Pause());
    site_.Release(ChapterPath(1));
    // Paused, the row in flight is saved and nothing further starts.
    ASSERT_TRUE(Eventually([&] { return table_.Row(0).status == RowStatus::kDone; }));
    // For 300 ms the site sees no second request and row 1 stays waiting, so the pause holds back
    // new rows without dropping the one in flight.
    EXPECT_TRUE(HoldsThroughout(
        [&] { return site_.TotalHits() == 1 && table_.Row(1).status == RowStatus::kWaiting; },
        std::chrono::milliseconds(300)));

    run.Stop();
    run.WaitUntilIdle();
    EXPECT_EQ(run.Finish(true), RunOutcome::kStopped);
    EXPECT_EQ(site_.TotalHits(), 1);
    // Rows the stop dropped are neither failed nor unchecked; they wait for the next run, and no
    // merged book appears.
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(table_.Row(row).status, RowStatus::kWaiting);
        EXPECT_TRUE(table_.Row(row).checked);
    }
    EXPECT_EQ(run.DownloadedCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(MergedBookPath(Gbk("书名"), Gbk("作者"))));
}

// A stop ends the transfers in flight, whatever the site does, and drops what is queued: every row
// not saved stays checked for the next run, and none counts as failed.
TEST_F(DownloadRunTest, StopEndsRunningTransfersAndDropsQueuedOnes) {
    table_.SetRows(ChapterRows(5));
    for (int number = 1; number <= 5; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(std::to_string(number))));
    }
    site_.Hold(ChapterPath(1));
    site_.Hold(ChapterPath(2));
    // Two held pages keep two transfers in flight, and the pool is created with 2, 2 before the
    // run. The stop must end both within 3 s while the site still holds them.
    pool_.Create(2, 2);
    DownloadRun run(pool_, table_, Settings());
    run.Start();
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(1), 1));
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(2), 1));
    const auto stoppedAt = std::chrono::steady_clock::now();
    run.Stop();
    run.WaitUntilIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(3));

    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(table_.Row(row).status, RowStatus::kWaiting) << row;
        EXPECT_TRUE(table_.Row(row).checked) << row;
    }
    EXPECT_EQ(site_.TotalHits(), 2);
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.Finish(true), RunOutcome::kStopped);

    // The next run creates the stopped pool again and takes the rows still checked.
    site_.ReleaseAll();
    // The five rows are still checked, so the next run takes all five again: 2 hits before the
    // stop plus 5 now make 7.
    DownloadRun next(pool_, table_, Settings());
    EXPECT_EQ(next.Start(), 5);
    next.WaitUntilIdle();
    EXPECT_EQ(next.Finish(true), RunOutcome::kMerged);
    EXPECT_EQ(site_.TotalHits(), 7);
}

TEST_F(DownloadRunTest, AThreadPerCoreKeepsThePoolsTransfersInFlight) {
    constexpr int kChapters = 40;
    for (int number = 1; number <= kChapters; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(std::to_string(number))));
        site_.Hold(ChapterPath(number));
    }
    table_.SetRows(ChapterRows(kChapters));
    // The pool is created with its defaults, and all 40 pages are held so no transfer can finish.
    pool_.Create();
    DownloadRun run(pool_, table_, Settings());
    EXPECT_EQ(run.Start(), kChapters);
    // Every page is held: the pool's 20 transfers wait at the site at once, driven by a lane per
    // core rather than a blocked thread each.
    ASSERT_TRUE(Eventually([&] { return site_.InFlightAtArrivals().size() == 20; }));
    EXPECT_EQ(site_.InFlightAtArrivals().back(), 20);
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_LE(pool_.BusyCount(), std::min(cores, 4));
    EXPECT_TRUE(HoldsThroughout([&] { return site_.InFlightAtArrivals().size() == 20; },
                                std::chrono::milliseconds(200)));

    site_.ReleaseAll();
    run.WaitUntilIdle();
    EXPECT_EQ(run.DownloadedCount(), kChapters);
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
}

TEST_F(DownloadRunTest, StopEndsARetryAfterWait) {
    table_.SetRows(ChapterRows(1));
    // The page always answers 503 with a 30 s Retry-After, so the row sits in a retry wait when
    // the stop comes.
    site_.Serve(ChapterPath(1), Reply{503, "busy", {{"Retry-After", "30"}}});
    DownloadRun run(pool_, table_, Settings());
    run.Start();
    ASSERT_TRUE(Eventually([&] { return table_.Row(0).status == RowStatus::kRetrying; }));
    const auto stoppedAt = std::chrono::steady_clock::now();
    run.Stop();
    run.WaitUntilIdle();
    // The stop cuts the 30 s wait short: the run goes idle within 10 s and the site sees no second
    // hit.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(10));
    // No attempt begins after the stop: the row is left to the next run, not failed.
    EXPECT_EQ(table_.Row(0).status, RowStatus::kWaiting);
    EXPECT_TRUE(table_.Row(0).checked);
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(site_.Hits(ChapterPath(1)), 1);
}

// libcurl waits for a name lookup's thread when a transfer still resolving is ended, unless told
// not to: a stop would wait as long as a resolver that does not answer.
TEST_F(DownloadRunTest, AStopEndsTheRunWhileNameLookupsHang) {
    testing::HangingLookup lookups;
    table_.SetRows(ChapterRows(3));
    DownloadSettings settings = Settings();
    // Every address resolves through the hanging lookup, so all three rows stall on name
    // resolution before any request is sent.
    settings.addressPrefix = testing::HangingLookup::Address("");
    DownloadRun run(pool_, table_, settings);
    run.Start();
    ASSERT_TRUE(Eventually([] { return testing::HangingLookup::Hanging() == 3; }));
    run.Stop();
    EXPECT_TRUE(Eventually([&] { return run.IsIdle(); }));
    // The run is idle while all three lookups still hang, so the stop never waits on a resolver
    // thread.
    EXPECT_EQ(testing::HangingLookup::Hanging(), 3);  // the run ended while they still hang
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(table_.Row(row).status, RowStatus::kWaiting) << row;
        EXPECT_EQ(table_.Row(row).failure, RowFailure{}) << row;  // a stop is no failure
    }
    EXPECT_EQ(run.FailedCount(), 0);
}

// Lanes that share a site taking one request at a time get its turns in the order their rows
// asked, not the lane that let the last one go again and again.
TEST_F(DownloadRunTest, ASiteOfOneRequestAtATimeServesTheRowsInTheOrderTheyAsked) {
    constexpr int kChapters = 60;
    for (int number = 1; number <= kChapters; ++number) {
        Reply reply = Page(ChapterPage(std::to_string(number)));
        // A 2 ms delay per reply, with a per-site limit of 1, makes lanes queue for the site.
        reply.delay = std::chrono::milliseconds(2);
        site_.Serve(ChapterPath(number), reply);
    }
    table_.SetRows(ChapterRows(kChapters));
    DownloadSettings settings = Settings();
    settings.perSiteLimit = 1;
    DownloadRun run(pool_, table_, settings);
    run.Start();
    run.WaitUntilIdle();
    ASSERT_EQ(run.DownloadedCount(), kChapters);
    const std::vector<testing::Request> requests = site_.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(kChapters));
    // A row asks when its lane takes it, up to the pool's 20 transfers ahead of its turn.
    for (int turn = 0; turn < kChapters; ++turn) {
        const int row = std::stoi(requests[turn].path.substr(requests[turn].path.rfind('/') + 1));
        EXPECT_LE(std::abs(row - 1 - turn), WorkerPool::kDefaultMaxThreads) << requests[turn].path;
    }
}

TEST_F(DownloadRunTest, ARunThatEndsPausedLeavesThePoolGoingForTheNext) {
    table_.SetRows(ChapterRows(2));
    site_.Serve(ChapterPath(1), Page(ChapterPage("1")));
    site_.Serve(ChapterPath(2), Page(ChapterPage("2")));
    site_.Hold(ChapterPath(1));
    site_.Hold(ChapterPath(2));
    DownloadRun run(pool_, table_, Settings());
    run.Start();
    // Both asked for: a row whose request has not gone out would wait for Resume.
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(1), 1));
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(2), 1));
    // Pause returns true even though every remaining row is already in flight. Those rows then
    // finish, so the run ends merged, and Resume afterwards reports false.
    EXPECT_TRUE(run.Pause());  // the last rows are in flight: they end, and so does the run
    site_.ReleaseAll();
    run.WaitUntilIdle();
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
    EXPECT_FALSE(run.Resume());  // an ended run stays ended

    std::atomic<bool> ran{false};
    // The run's end left the pool running, so a task posted afterwards is carried out.
    ASSERT_TRUE(pool_.Post([&](int, int) { ran = true; }));
    EXPECT_TRUE(Eventually([&] { return ran.load(); }));
}

// The run pauses itself when its last rows have failed: it waits for Resume, which takes them up
// again, rather than ending with them failed. Once ended it stays ended.
TEST_F(DownloadRunTest, ARunThatPausesItselfAtItsLastRowsWaitsAndThenStaysEnded) {
    constexpr int kChapters = 5;
    // Each chapter is refused three times before its page is served. With one request at a time
    // every refusal counts against its own row, and five such rows reach the pause threshold of 5.
    const Reply refusal{503, "busy", {}};
    for (int number = 1; number <= kChapters; ++number) {
        site_.Serve(ChapterPath(number),
                    {refusal, refusal, refusal, Page(ChapterPage(std::to_string(number)))});
    }
    table_.SetRows(ChapterRows(kChapters));
    DownloadSettings settings = Settings();
    settings.perSiteLimit = 1;  // one at a time: every refusal counts against its row
    settings.failuresBeforePause = kChapters;
    std::atomic<int> stalls{0};
    std::atomic<int> ends{0};
    DownloadCallbacks callbacks;
    callbacks.stalled = [&](const RowFailure&) { ++stalls; };
    // The last constructor argument is called when the run ends; counting its calls shows the
    // pause kept the run from ending.
    DownloadRun run(pool_, table_, settings, callbacks, [&] { ++ends; });
    run.Start();
    ASSERT_TRUE(Eventually([&] { return stalls == 1; }));
    EXPECT_TRUE(HoldsThroughout([&] { return !run.IsIdle() && ends == 0; },
                                std::chrono::milliseconds(200)));
    // Every row was refused exactly three times before the stall: 3 x 5 = 15 hits.
    EXPECT_EQ(site_.TotalHits(), 3 * kChapters);

    // Resume takes the paused rows up again; each then gets its served page, for 20 hits in all.
    // The end callback runs exactly once, and neither Resume nor Pause has any effect after the
    // end.
    EXPECT_TRUE(run.Resume());
    run.WaitUntilIdle();
    EXPECT_EQ(run.DownloadedCount(), kChapters);
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
    EXPECT_FALSE(run.Resume());
    EXPECT_FALSE(run.Pause());
    EXPECT_TRUE(HoldsThroughout([&] { return site_.TotalHits() == 4 * kChapters && ends == 1; },
                                std::chrono::milliseconds(200)));
}

// Real books may hold two chapters of one text (two identical notices): both are chapters. A site
// that gives one page for every address shows itself at the third, and its refused pages are not
// the site refusing us.
TEST_F(DownloadRunTest, TwoChaptersOfOneTextAreSavedAndOnePageForEveryAddressIsRefused) {
    table_.SetRows(ChapterRows(6));
    const std::string notice = Gbk("请假条：今天家里有事，停更一天。");
    for (int number = 1; number <= 6; ++number) {
        const bool isNotice = number == 2 || number == 5;
        site_.Serve(ChapterPath(number),
                    Page(ChapterPage(isNotice ? notice : std::to_string(number))));
    }
    DownloadRun run(pool_, table_, Settings());
    run.Start();
    run.WaitUntilIdle();
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
    // Chapters 2 and 5 share the notice text at two addresses, and both are saved; row 4's file
    // holds the notice under its own title.
    EXPECT_EQ(ReadFile(ChapterFilePath(Gbk("书名"), 4)), ChapterFileText(Gbk("第5章"), notice));

    // A fresh work dir and table keep the first book's files and texts out of the second run.
    TemporaryWorkDir other;
    constexpr int kChapters = 20;
    for (int number = 1; number <= kChapters; ++number) {
        // Every address gives the same page, so from the third address on each claim is a
        // duplicate. The two rows saved first are redone as failures too, which is why none counts
        // as downloaded.
        site_.Serve(ChapterPath(number), Page(ChapterPage(Gbk("网站首页"))));
    }
    ChapterTable table;
    table.SetRows(ChapterRows(kChapters));
    std::atomic<int> stalls{0};
    DownloadCallbacks callbacks;
    callbacks.stalled = [&](const RowFailure&) { ++stalls; };
    DownloadSettings settings = Settings();
    settings.failuresBeforePause = 3;
    DownloadRun same(pool_, table, settings, callbacks);
    same.Start();
    same.WaitUntilIdle();
    // Duplicates are not refusals by the site, so the threshold of 3 never triggers a stall even
    // though all 20 rows fail.
    EXPECT_EQ(stalls, 0);
    EXPECT_EQ(same.DownloadedCount(), 0);
    EXPECT_EQ(same.FailedCount(), kChapters);
    for (int row = 0; row < kChapters; ++row) {
        const RowFailure failure = table.Row(row).failure;
        EXPECT_EQ(failure.reason, FailureReason::kDuplicate) << row;
        // It names another row's address, never the row's own.
        EXPECT_NE(failure.detail, site_.Address(ChapterPath(row + 1))) << row;
    }
}

TEST_F(DownloadRunTest, HostileTitlesNeverWriteOutsideTheWorkingDirectory) {
    const std::string titles[] = {
        "../evil",          "..",
        "/tmp/absolute",    std::string("zero\0byte", 9),
        "ctrl\x01\x7f\r\n", std::string(300, 'x'),
    };
    site_.Serve(ChapterPath(1), Page(ChapterPage("text")));
    for (const std::string& title : titles) {
        TemporaryWorkDir dir;
        ChapterTable table;
        table.SetRows(ChapterRows(1));
        DownloadRun run(pool_, table, Settings(title, "a/../b"));
        run.Start();
        run.WaitUntilIdle();
        ASSERT_EQ(run.Finish(true), RunOutcome::kMerged) << title;

        // Each title gives one folder, named by SafeFileName, and one book file holding the title
        // and the author "a/../b". Nothing else appears in the work dir, and the work dir is the
        // only entry of its root.
        const std::string folder = SafeFileName(title);
        EXPECT_EQ(FilesIn(dir.Path()),
                  (std::set<std::string>{folder, SafeFileName(title + "(a/../b)", ".txt")}));
        EXPECT_EQ(ReadFile(dir.Path() / folder / "1.txt"), Gbk("第1章\r\ntext"));
        EXPECT_EQ(FilesIn(dir.Root()), std::set<std::string>{"work"});
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute"));
}

TEST_F(DownloadRunTest, AChapterFileThatCannotBeWrittenStopsTheRunAtOnceWithTheReason) {
    constexpr int kChapters = 60;
    struct Case {
        const char* name;
        int error;
        std::function<std::unique_ptr<testing::FileSizeLimit>()> spoil;
    };
    const Case cases[] = {
        {"a file in the way of the book folder", ENOTDIR,
         [] {
             EXPECT_TRUE(WriteFileAtomically(BookFolderPath(Gbk("书名")), "in the way"));
             return nullptr;
         }},
        // As on a full disk, also for root.
        {"no room for the chapter files", EFBIG,
         [] { return std::make_unique<testing::FileSizeLimit>(4); }},
    };
    for (const Case& c : cases) {
        TemporaryWorkDir dir;
        TestSite site;
        for (int number = 1; number <= kChapters; ++number) {
            site.Serve(ChapterPath(number), Page(ChapterPage(std::to_string(number))));
        }
        table_.SetRows(ChapterRows(kChapters));
        std::atomic<int> stalls{0};
        DownloadCallbacks callbacks;
        callbacks.stalled = [&](const RowFailure&) { ++stalls; };
        DownloadSettings settings = Settings();
        settings.addressPrefix = site.Root();
        settings.failuresBeforePause = 2;
        // The limit is declared before the run, so it lasts until the run is destroyed at the end
        // of the case.
        const std::unique_ptr<testing::FileSizeLimit> limit = c.spoil();
        DownloadRun run(pool_, table_, settings, callbacks);
        run.Start();
        run.WaitUntilIdle();

        // Not the site refusing: no pause, and the rows not begun are never fetched.
        EXPECT_EQ(stalls, 0) << c.name;
        // A write failure stops the run at once: no stall is reported, and the 60 rows are not all
        // fetched.
        EXPECT_LT(site.TotalHits(), kChapters) << c.name;
        const std::optional<RowFailure> failure = run.WriteFailure();
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->reason, FailureReason::kCannotWrite) << c.name;
        EXPECT_EQ(failure->systemError, c.error) << c.name;
        EXPECT_GE(run.FailedCount(), 1) << c.name;
        EXPECT_EQ(run.DownloadedCount(), 0) << c.name;
        // Every row stays checked. Rows that reached the disk failed with kCannotWrite, and the
        // rest are still waiting.
        for (int row = 0; row < kChapters; ++row) {
            const ChapterRow chapter = table_.Row(row);
            EXPECT_TRUE(chapter.checked) << c.name << row;
            if (chapter.status == RowStatus::kSaveFailed) {
                EXPECT_EQ(chapter.failure.reason, FailureReason::kCannotWrite) << c.name << row;
            } else {
                EXPECT_EQ(chapter.status, RowStatus::kWaiting) << c.name << row;
            }
        }
        EXPECT_EQ(run.Finish(true), RunOutcome::kCannotWrite) << c.name;
    }
}

TEST_F(DownloadRunTest, UnwritableBookIsAFailedMerge) {
    table_.SetRows(ChapterRows(1));
    site_.Serve(ChapterPath(1), Page(ChapterPage("1")));
    // A folder where the book file should be: the rename over it fails.
    std::filesystem::create_directory(MergedBookPath(Gbk("书名"), Gbk("作者")));
    DownloadRun run(pool_, table_, Settings());
    run.Start();
    run.WaitUntilIdle();
    EXPECT_EQ(run.Finish(true), RunOutcome::kMergeFailed);
    // Only the book folder and the folder in the book's place remain, so no temporary file of the
    // merge is left.
    EXPECT_EQ(FilesIn("."), (std::set<std::string>{"书名", "书名(作者).txt"}));  // no temp left
}

}  // namespace
}  // namespace lorvane
