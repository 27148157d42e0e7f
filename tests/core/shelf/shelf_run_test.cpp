// Checking and updating the books of a work folder against serialised books on loopback sites: new
// chapters at the end and in the middle, a book with nothing new, a site that refuses every
// request, folders the shelf must leave alone, and stops.
#include "core/shelf/shelf_run.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/eventually.h"
#include "support/rule_test_support.h"
#include "support/serial_book.h"
#include "support/shelf_scenario.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::Eventually;
using testing::FilesUnder;
using testing::Ids;
using testing::SerialBook;
using testing::ShelfSites;
using testing::ShelfSitesTest;
using testing::TestSite;

class ShelfRunTest : public ShelfSitesTest {
  protected:
    void Download(const SerialBook& book) {
        BookRunRequest request;
        request.listAddress = book.ListAddress();
        WorkerPool pool;
        ASSERT_EQ(RunBook(pool, request).status, BookRunStatus::kMerged);
    }

    std::vector<ShelfBookReport> Run(bool update, const std::atomic<bool>* stop = nullptr,
                                     const ShelfObserver& observer = {}) {
        ShelfRequest request;
        request.books = ReadShelfBooks(".", ReadAllRules().value());
        request.update = update;
        request.run.stop = stop;
        WorkerPool pool;
        return RunShelf(pool, request, observer);
    }

    // The report of the book in `folder` among the shelf's books, which are listed by folder.
    static const ShelfBookReport& Of(const std::vector<ShelfBookReport>& reports,
                                     const std::string& folder) {
        const std::vector<ShelfBook> books = ReadShelfBooks(".", ReadAllRules().value());
        for (size_t book = 0; book < books.size(); ++book) {
            if (books[book].folder == folder) return reports.at(book);
        }
        throw std::runtime_error("no book " + folder);
    }
};

TEST_F(ShelfRunTest, ChecksWithoutDownloadingThenUpdatesExactlyTheNewChapters) {
    for (SerialBook* book : {&atEnd_, &inMiddle_, &unchanged_, &refused_}) {
        book->Publish(Ids(1, 10));
        Download(*book);
    }
    // Folders the shelf lists but leaves alone: a damaged index, and a book of a site without rule.
    std::filesystem::create_directory("damaged");
    ASSERT_TRUE(WriteFileAtomically(BookIndexPath("damaged"), "garbage"));
    std::filesystem::create_directory("elsewhere");
    ASSERT_TRUE(WriteBookIndex("elsewhere", {{"http://else.example/1/", "t", "a"}, {}}));

    sites_.ChangeTheSites();
    const auto before = FilesUnder(".");

    const std::vector<ShelfBookReport> checked = Run(false);
    EXPECT_EQ(FilesUnder("."), before);  // a check writes nothing
    EXPECT_EQ(first_.TotalHits(), 2);    // the two list pages
    EXPECT_EQ(second_.TotalHits(), 1);
    struct Expected {
        const char* folder;
        ShelfBookState state;
        ShelfFailure failure;
        int newChapters;
    };
    const Expected expected[] = {
        {"甲书", ShelfBookState::kChecked, ShelfFailure::kNone, 3},
        {"乙书", ShelfBookState::kChecked, ShelfFailure::kNone, 2},
        {"丙书", ShelfBookState::kChecked, ShelfFailure::kNone, 0},
        {"丁书", ShelfBookState::kFailed, ShelfFailure::kList, 0},
        {"damaged", ShelfBookState::kFailed, ShelfFailure::kProblem, 0},
        {"elsewhere", ShelfBookState::kFailed, ShelfFailure::kProblem, 0},
    };
    ASSERT_EQ(checked.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folder);
        const ShelfBookReport& report = Of(checked, e.folder);
        EXPECT_EQ(report.state, e.state);
        EXPECT_EQ(report.failure, e.failure);
        EXPECT_EQ(report.comparison.newChapters, e.newChapters);
    }
    EXPECT_EQ(Of(checked, "丁书").listStatus, 403);

    const auto refusedBefore = FilesUnder("丁书");
    const std::vector<ShelfBookReport> updated = Run(true);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folder);
        const ShelfBookReport& report = Of(updated, e.folder);
        EXPECT_EQ(report.state, e.state == ShelfBookState::kChecked ? ShelfBookState::kDone
                                                                    : ShelfBookState::kFailed);
        // Only books with something new are run at all.
        EXPECT_EQ(report.updated, e.newChapters > 0);
        if (report.updated) {
            EXPECT_EQ(report.update.progress.downloaded, e.newChapters);
        }
    }
    // Exactly the new chapter pages were fetched.
    for (int id : ShelfSites::kAtEndLater)
        EXPECT_EQ(first_.Hits(atEnd_.ChapterPath(id)), id > 10 ? 1 : 0);
    for (int id : ShelfSites::kInMiddleLater)
        EXPECT_EQ(first_.Hits(inMiddle_.ChapterPath(id)), id > 100 ? 1 : 0);
    EXPECT_EQ(FilesUnder("丁书"), refusedBefore);
    EXPECT_EQ(FilesUnder("damaged").size(), 1u);
    // The updated books are what a first download of their lists gives.
    const std::string atEndBook = ReadWholeFile("甲书(甲).txt").value_or("");
    const std::string inMiddleBook = ReadWholeFile("乙书(乙).txt").value_or("");
    EXPECT_EQ(atEndBook, sites_.FreshBook(atEnd_));
    EXPECT_EQ(inMiddleBook, sites_.FreshBook(inMiddle_));
}

// A folder renamed by hand: an update would download the book afresh into the title's folder, so
// the shelf leaves it alone and says where the book belongs.
TEST_F(ShelfRunTest, ARenamedFolderIsLeftAlone) {
    unchanged_.Publish(Ids(1, 3));
    Download(unchanged_);
    unchanged_.Publish(Ids(1, 4));
    std::filesystem::rename("丙书", "丙书-旧");
    const auto before = FilesUnder(".");
    const std::vector<ShelfBookReport> reports = Run(true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].failure, ShelfFailure::kOtherFolder);
    EXPECT_EQ(reports[0].comparison.paths.folder, "丙书");
    EXPECT_EQ(FilesUnder("."), before);
    EXPECT_EQ(second_.Hits(unchanged_.ChapterPath(4)), 0);
}

TEST_F(ShelfRunTest, OneListAtATimePerSiteAndSitesAtOnce) {
    for (SerialBook* book : {&atEnd_, &inMiddle_, &unchanged_}) {
        book->Publish(Ids(1, 3));
        Download(*book);
        book->Publish(Ids(1, 3));  // counts the requests afresh
    }
    first_.Hold(atEnd_.ListPath());
    first_.Hold(inMiddle_.ListPath());
    std::map<std::string, ShelfBookState> states;
    std::mutex mutex;
    ShelfObserver observer;
    const std::vector<ShelfBook> books = ReadShelfBooks(".", ReadAllRules().value());
    observer.bookChanged = [&](size_t book, const ShelfBookReport& report) {
        std::lock_guard lock(mutex);
        states[books[book].folder.string()] = report.state;
    };
    auto state = [&](const char* folder) {
        std::lock_guard lock(mutex);
        return states[folder];
    };
    std::thread run([&] { Run(false, nullptr, observer); });
    // The second site's list comes while the first site's first list is held; its second waits.
    EXPECT_TRUE(Eventually([&] { return state("丙书") == ShelfBookState::kChecked; }));
    // (乙书 comes before 甲书: books are taken in the order of their folders.)
    EXPECT_TRUE(first_.WaitForHits(inMiddle_.ListPath(), 1));
    EXPECT_EQ(first_.Hits(atEnd_.ListPath()), 0);
    first_.Release(inMiddle_.ListPath());
    EXPECT_TRUE(first_.WaitForHits(atEnd_.ListPath(), 1));
    first_.Release(atEnd_.ListPath());
    run.join();
    EXPECT_EQ(state("甲书"), ShelfBookState::kChecked);
    EXPECT_EQ(state("乙书"), ShelfBookState::kChecked);
}

TEST_F(ShelfRunTest, AStopEndsListFetchesAndUpdatesWithinASecond) {
    for (SerialBook* book : {&atEnd_, &unchanged_}) {
        book->Publish(Ids(1, 3));
        Download(*book);
    }
    atEnd_.Publish(Ids(1, 5));
    unchanged_.Publish(Ids(1, 5));
    // Stopped while a list is held, and while a chapter is held during an update.
    for (const bool duringUpdate : {false, true}) {
        SCOPED_TRACE(duringUpdate);
        // 丙书 comes first: books are taken in the order of their folders.
        const std::string held = duringUpdate ? unchanged_.ChapterPath(4) : unchanged_.ListPath();
        TestSite& site = second_;
        site.Hold(held);
        std::atomic<bool> stop{false};
        std::vector<ShelfBookReport> reports;
        std::thread run([&] { reports = Run(true, &stop); });
        ASSERT_TRUE(site.WaitForHits(held, 1));
        const auto stoppedAt = std::chrono::steady_clock::now();
        stop = true;
        run.join();
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(1));
        site.Release(held);
        EXPECT_EQ(Of(reports, "甲书").state, ShelfBookState::kStopped);
        EXPECT_EQ(Of(reports, "丙书").state, ShelfBookState::kStopped);
    }
}

}  // namespace
}  // namespace lorvane
