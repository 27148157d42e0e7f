// Download runs against sites that fight back: pages that are no chapters in place of chapters, a
// limit on requests at once, and a site that starts refusing everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "core/book/book_files.h"
#include "core/download/chapter_downloader.h"
#include "core/download/chapter_text.h"
#include "core/download/download_run.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "core/web/curl_session.h"
#include "support/chapter_pages.h"
#include "support/eventually.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::ChapterPage;
using testing::ChapterPath;
using testing::ChapterRows;
using testing::ChapterTitle;
using testing::Eventually;
using testing::Page;
using testing::Reply;
using testing::TemporaryWorkDir;
using testing::TestSite;

// A chapter's text: long, so that a phrase a character says cannot make it a throttle page.
std::string ChapterBody(int number) {
    std::string body = Gbk("第") + std::to_string(number) + Gbk("章的正文。");
    for (int line = 0; line < 12; ++line) {
        body += Gbk("天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶往上走。<br/>");
    }
    return body;
}

const std::string kThrottlePage = ChapterPage(Gbk("访问过于频繁，请稍后再试。"));
const std::string kHomePage = ChapterPage(Gbk("欢迎来到本站！") + ChapterBody(0));
const std::string kNoMarkersPage = "<html>" + Gbk("系统维护中") + "</html>";

class ThrottledSiteTest : public ::testing::Test {
  protected:
    DownloadSettings Settings() const {
        DownloadSettings settings;
        settings.addressPrefix = site_.Root();
        settings.leftMarker = testing::kLeftMarker;
        settings.rightMarker = testing::kRightMarker;
        settings.book = PlainBookPaths(Gbk("书名"), Gbk("作者"));
        return settings;
    }

    std::string Saved(int number) const {
        return ReadWholeFile(ChapterFileInFolder(Settings().book.folder, number - 1))
            .value_or("<missing>");
    }

    TemporaryWorkDir workDir_;
    TestSite site_;
    WorkerPool pool_;
    ChapterTable table_;
};

TEST_F(ThrottledSiteTest, PagesThatAreNoChaptersAreNeverSaved) {
    constexpr int kChapters = 30;
    struct Case {
        const char* name;
        // The replies of chapter `number` before its real page.
        std::function<std::vector<Reply>(int number)> before;
    };
    const Case cases[] = {
        {"a throttle page for every third chapter",
         [](int number) {
             return number % 3 == 0 ? std::vector<Reply>{Page(kThrottlePage)}
                                    : std::vector<Reply>{};
         }},
        {"one page served for many addresses",
         [](int number) {
             return number % 2 == 0 ? std::vector<Reply>{Page(kHomePage)} : std::vector<Reply>{};
         }},
        {"pages without the markers now and then",
         [](int number) {
             return number % 5 == 0 ? std::vector<Reply>{Page(kNoMarkersPage), Page(kNoMarkersPage)}
                                    : std::vector<Reply>{};
         }},
    };
    std::map<int, std::string> bodies;
    for (int number = 1; number <= kChapters; ++number) bodies[number] = ChapterBody(number);
    // A character who says a throttle phrase, and an author's note: real chapters both.
    bodies[7] += Gbk("“请稍后再试，”她说，“他马上就来。”");
    bodies[8] = Gbk("作者的话：今天请假一天。");
    for (const Case& c : cases) {
        TemporaryWorkDir dir;
        for (int number = 1; number <= kChapters; ++number) {
            std::vector<Reply> replies = c.before(number);
            replies.push_back(Page(ChapterPage(bodies[number])));
            site_.Serve(ChapterPath(number), replies);
        }
        table_.SetRows(ChapterRows(kChapters));
        DownloadRun run(pool_, table_, Settings());
        run.Start();
        run.WaitUntilIdle();

        EXPECT_EQ(run.FailedCount(), 0) << c.name;
        EXPECT_EQ(run.DownloadedCount(), kChapters) << c.name;
        for (int number = 1; number <= kChapters; ++number) {
            EXPECT_EQ(Saved(number), ChapterFileText(ChapterTitle(number), bodies[number]))
                << c.name << ", chapter " << number;
            EXPECT_EQ(table_.Row(number - 1).status, RowStatus::kDone) << c.name << number;
            EXPECT_EQ(table_.Row(number - 1).failure, RowFailure{}) << c.name << number;
        }
        EXPECT_EQ(run.Finish(true), RunOutcome::kMerged) << c.name;
    }
}

TEST_F(ThrottledSiteTest, ASiteThatRefusesMoreThanFourAtOnceGetsFourAtATime) {
    constexpr int kChapters = 200;
    for (int number = 1; number <= kChapters; ++number) {
        // The first pages are slow enough to be asked for together on a slow machine too.
        const std::chrono::milliseconds delay(number <= 20 ? 300 : 5);
        site_.Serve(ChapterPath(number), Reply{200, ChapterPage(ChapterBody(number)), {}, delay});
    }
    site_.LimitInFlight(4, Reply{429, "Too Many Requests", {}});
    table_.SetRows(ChapterRows(kChapters));
    DownloadRun run(pool_, table_, Settings());
    EXPECT_EQ(run.Start(), kChapters);
    run.WaitUntilIdle();

    EXPECT_EQ(run.DownloadedCount(), kChapters);
    EXPECT_EQ(run.FailedCount(), 0);
    const std::vector<int> inFlight = site_.InFlightAtArrivals();
    ASSERT_GE(inFlight.size(), static_cast<size_t>(kChapters));
    // The run began with 20 at once; the site's refusals brought it down to what the site takes.
    EXPECT_GT(*std::max_element(inFlight.begin(), inFlight.end()), 4);
    const auto secondHalf = inFlight.begin() + static_cast<long>(inFlight.size() / 2);
    EXPECT_LE(*std::max_element(secondHalf, inFlight.end()), 4);
    const long refused =
        std::count_if(inFlight.begin(), inFlight.end(), [](int n) { return n > 4; });
    EXPECT_LT(refused, kChapters / 4);
    EXPECT_LE(run.Downloader().Pacer().Limit(SitePacer::SiteKey(site_.Root())), 4);
}

// Refusals of requests sent beside others, under a limit the site has since lowered, are the
// pacer's doing and do not count against the row; still, a row makes ten attempts at most. The
// attempts are driven one by one, so that each of the row's requests goes out beside another row's
// and the site's limit climbs back in between (the pacer's clock makes every answer a quiet
// minute later than the one before).
TEST_F(ThrottledSiteTest, ARowWhoseRefusalsAreThePacersDoingMakesTenAttemptsAtMost) {
    constexpr int kOtherRows = 2 * ChapterDownloader::kMostAttempts;
    site_.Serve(ChapterPath(1), Reply{429, "Too Many Requests", {}});
    for (int number = 2; number <= kOtherRows + 1; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(ChapterBody(number))));
    }
    table_.SetRows(ChapterRows(kOtherRows + 1));
    DownloadSettings settings = Settings();
    settings.perSiteLimit = 4;
    settings.pacerClock = [now = SitePacer::Clock::time_point{}]() mutable {
        return now += SitePacer::kQuietTime + std::chrono::seconds(1);
    };
    std::filesystem::create_directories(settings.book.folder);  // as a run makes it first
    ChapterDownloader downloader(table_, settings);
    ReusableCurlHandle handles[2];
    // Runs one attempt of `job` on `handle`; true when the row has ended.
    const auto attempt = [&](ChapterDownloader::RowJob& job, ReusableCurlHandle& handle) {
        CURL* easy = handle.Ready();
        EXPECT_EQ(downloader.StartAttempt(job, easy), ChapterDownloader::AttemptStart::kStarted);
        return downloader.FinishAttempt(job, curl_easy_perform(easy));
    };

    const std::unique_ptr<ChapterDownloader::RowJob> refused = downloader.BeginJob(0);
    int nextRow = 1;
    while (downloader.NextAttempt(*refused)) {
        ASSERT_LT(nextRow + 1, kOtherRows + 1) << "attempts: " << refused->made;
        // Another row's request in flight, then the refused row's beside it.
        const std::unique_ptr<ChapterDownloader::RowJob> beside = downloader.BeginJob(nextRow++);
        ASSERT_TRUE(downloader.NextAttempt(*beside));
        CURL* easy = handles[0].Ready();
        ASSERT_EQ(downloader.StartAttempt(*beside, easy),
                  ChapterDownloader::AttemptStart::kStarted);
        EXPECT_FALSE(attempt(*refused, handles[1]));
        EXPECT_TRUE(downloader.FinishAttempt(*beside, curl_easy_perform(easy)));
        // A row alone, whose success lets the limit climb back above one.
        const std::unique_ptr<ChapterDownloader::RowJob> alone = downloader.BeginJob(nextRow++);
        ASSERT_TRUE(downloader.NextAttempt(*alone));
        EXPECT_TRUE(attempt(*alone, handles[0]));
    }
    EXPECT_EQ(refused->made, ChapterDownloader::kMostAttempts);
    EXPECT_EQ(refused->counted, 0);
    EXPECT_EQ(site_.Hits(ChapterPath(1)), ChapterDownloader::kMostAttempts);
    EXPECT_EQ(table_.Row(0).status, RowStatus::kFailed);
    EXPECT_EQ(table_.Row(0).failure, (RowFailure{FailureReason::kHttpStatus, "429"}));
    for (int row = 1; row < nextRow; ++row) EXPECT_EQ(table_.Row(row).status, RowStatus::kDone);
}

TEST_F(ThrottledSiteTest, ARunOfFailuresPausesTheRunBeforeItBurnsTheRest) {
    constexpr int kChapters = 80;
    for (int number = 1; number <= kChapters; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(ChapterBody(number))));
    }
    site_.RefuseAfter(20, Reply{403, "Forbidden", {}});
    std::mutex mutex;
    std::vector<RowFailure> stalls;
    DownloadCallbacks callbacks;
    callbacks.stalled = [&](const RowFailure& failure) {
        std::lock_guard lock(mutex);
        stalls.push_back(failure);
    };
    table_.SetRows(ChapterRows(kChapters));
    DownloadRun run(pool_, table_, Settings(), callbacks);
    run.Start();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return !stalls.empty();
    }));
    EXPECT_TRUE(run.Stalled());
    EXPECT_FALSE(run.IsIdle());  // held, not ended
    EXPECT_EQ(stalls.front(), (RowFailure{FailureReason::kHttpStatus, "403"}));

    // The reader stops it: the saved chapters stay, the rows never tried stay to be downloaded.
    run.Stop();
    run.WaitUntilIdle();
    EXPECT_EQ(stalls.size(), 1u);
    EXPECT_EQ(run.DownloadedCount(), 20);
    EXPECT_GE(run.FailedCount(), 10);
    int untried = 0;
    for (int row = 0; row < kChapters; ++row) {
        const ChapterRow chapter = table_.Row(row);
        if (chapter.status == RowStatus::kDone) {
            EXPECT_EQ(Saved(row + 1), ChapterFileText(ChapterTitle(row + 1), ChapterBody(row + 1)));
        } else if (chapter.status != RowStatus::kFailed) {
            // Given back by the stop, tried or not: waiting, checked, and no failure of its own.
            EXPECT_EQ(chapter.status, RowStatus::kWaiting);
            EXPECT_TRUE(chapter.checked);
            EXPECT_EQ(chapter.failure, RowFailure{});
            untried += site_.Hits(ChapterPath(row + 1)) == 0;
        }
    }
    EXPECT_GE(untried, 20);
    EXPECT_EQ(run.Finish(true), RunOutcome::kStopped);

    // The site lets us in again: the next run takes what is left and the book is whole.
    site_.RefuseAfter(-1, {});
    DownloadRun next(pool_, table_, Settings());
    EXPECT_EQ(next.Start(), kChapters - 20);
    next.WaitUntilIdle();
    EXPECT_EQ(next.Finish(true), RunOutcome::kMerged);
    for (int row = 0; row < kChapters; ++row) {
        EXPECT_EQ(Saved(row + 1), ChapterFileText(ChapterTitle(row + 1), ChapterBody(row + 1)));
    }
}

TEST_F(ThrottledSiteTest, ContinuingAfterThePauseTakesTheFailedRowsUpAgain) {
    constexpr int kChapters = 40;
    for (int number = 1; number <= kChapters; ++number) {
        site_.Serve(ChapterPath(number), Page(ChapterPage(ChapterBody(number))));
    }
    site_.RefuseAfter(5, Reply{503, "busy", {}});
    std::atomic<int> stalls{0};
    DownloadCallbacks callbacks;
    callbacks.stalled = [&](const RowFailure&) { ++stalls; };
    table_.SetRows(ChapterRows(kChapters));
    DownloadSettings settings = Settings();
    settings.failuresBeforePause = 3;
    DownloadRun run(pool_, table_, settings, callbacks);
    run.Start();
    ASSERT_TRUE(Eventually([&] { return stalls == 1; }));
    site_.RefuseAfter(-1, {});
    EXPECT_TRUE(run.Resume());
    EXPECT_FALSE(run.Stalled());
    run.WaitUntilIdle();
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.DownloadedCount(), kChapters);
    EXPECT_EQ(run.Finish(true), RunOutcome::kMerged);
    EXPECT_EQ(pool_.State(), WorkerPool::kRunning);
    EXPECT_TRUE(pool_.Post([](int, int) {}));  // not left paused
}

}  // namespace
}  // namespace lorvane
