// Whole books without a window, against a serialised book on a loopback site: downloading,
// updating after the site has added chapters, two books of one title, an earlier version's folder,
// a site that starts refusing us, and the reasons of failed chapters.
#include "core/download/book_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/book/book_update.h"
#include "core/download/chapter_text.h"
#include "core/download/download_texts.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"
#include "support/chapter_pages.h"
#include "support/rule_test_support.h"
#include "support/serial_book.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::ChapterPage;
using testing::Ids;
using testing::Joined;
using testing::Page;
using testing::Redirect;
using testing::Reply;
using testing::SerialBook;
using testing::TemporaryWorkDir;
using testing::TestSite;

std::string ReadFile(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or("<missing>");
}

class BookRunTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteRuleFile(); }

    // The default rules and one for the test site, in the working directory's rule file.
    void WriteRuleFile() {
        EnsureRuleFile();
        ASSERT_EQ(AddRule(LoopbackSiteRule(site_.Root())), AddRuleResult::kAdded);
    }

    BookRunReport Run(const SerialBook& book, BookRunRequest request = {}) {
        request.listAddress = book.ListAddress();
        WorkerPool pool;
        return RunBook(pool, request);
    }

    // The merged book of a first download of the list the site shows now, in a folder of its own.
    std::string FreshBook(const SerialBook& book) {
        TemporaryWorkDir fresh;
        WriteRuleFile();
        const BookRunReport report = Run(book);
        EXPECT_EQ(report.status, BookRunStatus::kMerged);
        return ReadFile(report.bookFile);
    }

    TestSite site_;
    TemporaryWorkDir workDir_;
    SerialBook book_{site_, "/book/", Gbk("某人")};
};

TEST_F(BookRunTest, AnUpdateFetchesOnlyTheNewChaptersAndWritesTheWholeBook) {
    const std::vector<int> before = Ids(1, 30);
    // Two chapters inserted in the middle, five added at the end.
    const std::vector<int> after = Joined({Ids(1, 15), {101, 102}, Ids(16, 35)});
    const std::set<int> added = {101, 102, 31, 32, 33, 34, 35};
    book_.Publish(after);
    const std::string fresh = FreshBook(book_);
    std::vector<std::string> addresses;
    for (int id : after) addresses.push_back(site_.Address(book_.ChapterPath(id)));

    // Updated at once, and after an update cut short during its renames (as by a crash).
    for (const int cutAfterSteps : {-1, 1, 12, 30}) {
        TemporaryWorkDir dir;
        WriteRuleFile();
        book_.Publish(before);
        BookRunReport report = Run(book_);
        ASSERT_EQ(report.status, BookRunStatus::kMerged);
        EXPECT_EQ(report.NewChapters(), 30);
        EXPECT_TRUE(std::filesystem::exists("拦截页面提示语.txt"));

        book_.Publish(after);
        if (cutAfterSteps >= 0) {
            EXPECT_FALSE(
                UpdateBookFolder(report.bookFolder, addresses, ChapterTitleLine, cutAfterSteps)
                    .finished());
        }
        report = Run(book_);
        EXPECT_EQ(report.status, BookRunStatus::kMerged) << cutAfterSteps;
        EXPECT_EQ(report.NewChapters(), 7) << cutAfterSteps;
        EXPECT_EQ(report.progress.posted, 7) << cutAfterSteps;
        EXPECT_EQ(report.progress.downloaded, 7) << cutAfterSteps;
        for (int id : after) {
            EXPECT_EQ(site_.Hits(book_.ChapterPath(id)), added.count(id) ? 1 : 0)
                << "chapter " << id << ", cut after " << cutAfterSteps;
        }
        EXPECT_TRUE(ReadFile(report.bookFile) == fresh) << cutAfterSteps;
        EXPECT_EQ(ReadBookIndex(report.bookFolder)->chapters.size(), after.size());
    }
}

TEST_F(BookRunTest, TwoBooksOfOneTitleKeepTheirOwnFoldersAndChapters) {
    SerialBook other(site_, "/other/", Gbk("别人"));
    book_.Publish(Ids(1, 5));
    other.Publish(Ids(1, 4));
    const BookRunReport first = Run(book_);
    const BookRunReport second = Run(other);
    ASSERT_EQ(first.status, BookRunStatus::kMerged);
    ASSERT_EQ(second.status, BookRunStatus::kMerged);
    EXPECT_EQ(first.bookFolder, std::filesystem::path("书名"));
    EXPECT_EQ(second.bookFolder, std::filesystem::path("书名(别人)"));
    EXPECT_EQ(second.NewChapters(), 4);  // none of the first book's files was taken for its own
    EXPECT_EQ(second.bookFile, std::filesystem::path("书名(别人).txt"));

    // A chapter added at the top of the first book: the files move down, the new one comes.
    book_.Publish(Joined({{0}, Ids(1, 5)}));
    const BookRunReport updated = Run(book_);
    EXPECT_EQ(updated.status, BookRunStatus::kMerged);
    EXPECT_EQ(updated.progress.posted, 1);
    EXPECT_EQ(updated.renamed, 5);
    const std::string firstBook = ReadFile(updated.bookFile);
    const std::string otherBook = ReadFile(second.bookFile);
    EXPECT_EQ(firstBook, FreshBook(book_));
    EXPECT_EQ(otherBook, FreshBook(other));
    EXPECT_EQ(firstBook.find(Gbk("别人")), std::string::npos);
    EXPECT_EQ(otherBook.find(Gbk("某人")), std::string::npos);
    EXPECT_EQ(Run(other).progress.posted, 0);
}

// An index edited by hand whose lines name each other's chapters, their sizes kept, is checked
// against the chapter files' title lines and the rows: those rows are downloaded again, and the
// book comes out right.
TEST_F(BookRunTest, AnIndexEditedByHandIsCheckedAgainstTheChapterFiles) {
    book_.Publish(Ids(1, 6));
    const std::string fresh = FreshBook(book_);
    BookRunReport report = Run(book_);
    ASSERT_EQ(report.status, BookRunStatus::kMerged);
    BookIndex index = ReadBookIndex(report.bookFolder).value();
    std::swap(index.chapters.at(3).address, index.chapters.at(4).address);
    std::swap(index.chapters.at(5), index.chapters.at(6));  // the file names stay
    ASSERT_TRUE(WriteBookIndex(report.bookFolder, index));

    book_.Publish(Ids(1, 6));
    report = Run(book_);
    EXPECT_EQ(report.status, BookRunStatus::kMerged);
    EXPECT_EQ(report.progress.posted, 4);
    EXPECT_TRUE(ReadFile(report.bookFile) == fresh);
    for (int id = 1; id <= 6; ++id) {
        EXPECT_EQ(site_.Hits(book_.ChapterPath(id)), id >= 3 ? 1 : 0) << id;
    }
}

TEST_F(BookRunTest, AFolderOfAnEarlierVersionIsResumedByItsFiles) {
    book_.Publish(Ids(1, 5));
    const std::string fresh = FreshBook(book_);
    // What an earlier version left: the first two chapter files, and no index.
    BookRunRequest noMerge;
    noMerge.merge = false;
    {
        TemporaryWorkDir elsewhere;
        WriteRuleFile();
        const BookRunReport report = Run(book_, noMerge);
        for (int number : {1, 2}) {
            const std::string name = std::to_string(number) + ".txt";
            std::filesystem::create_directories(workDir_.Path() / "书名");
            std::filesystem::copy_file(report.bookFolder / name, workDir_.Path() / "书名" / name);
        }
    }
    const BookRunReport report = Run(book_);
    EXPECT_EQ(report.status, BookRunStatus::kMerged);
    EXPECT_TRUE(report.resumedUnindexed);
    EXPECT_EQ(report.progress.posted, 3);
    EXPECT_EQ(ReadFile(report.bookFile), fresh);
    EXPECT_EQ(ReadBookIndex("书名")->chapters.size(), 5u);  // from now on it has an index
}

TEST_F(BookRunTest, ASiteThatKeepsRefusingIsGivenUpWithTheSavedChaptersKept) {
    book_.Publish(Ids(1, 60));
    site_.RefuseAfter(20, Reply{403, "Forbidden", {}});  // the list page and 19 chapters
    BookRunRequest request;
    request.failuresBeforePause = 5;
    request.stall = {std::chrono::milliseconds(50), std::chrono::milliseconds(120)};
    int stallsSeen = 0;
    BookRunObserver observer;
    observer.stalled = [&](const RowFailure& failure, std::chrono::milliseconds pause) {
        EXPECT_EQ(failure, (RowFailure{FailureReason::kHttpStatus, "403"}));
        EXPECT_EQ(pause, std::chrono::milliseconds(50));
        ++stallsSeen;
    };
    request.listAddress = book_.ListAddress();
    WorkerPool pool;
    const BookRunReport report = RunBook(pool, request, observer);
    EXPECT_EQ(report.status, BookRunStatus::kChaptersFailed);
    EXPECT_TRUE(report.gaveUp);
    EXPECT_EQ(report.stalls, 1);
    EXPECT_EQ(stallsSeen, 1);
    EXPECT_EQ(report.progress.downloaded, 19);
    EXPECT_FALSE(std::filesystem::exists(report.bookFile));
    EXPECT_EQ(ReadBookIndex(report.bookFolder)->chapters.size(), 19u);
    // Every chapter not saved stays listed; those tried say why.
    EXPECT_EQ(report.unsavedRows.size(), 41u);
    int tried = 0;
    for (const auto& [index, row] : report.unsavedRows) {
        if (row.failure.reason == FailureReason::kNone) continue;
        EXPECT_EQ(row.failure, (RowFailure{FailureReason::kHttpStatus, "403"})) << index;
        ++tried;
    }
    EXPECT_GE(tried, 5);

    // The site lets us in again: the rest comes, and the saved chapters are not fetched again.
    site_.RefuseAfter(-1, {});
    book_.Publish(Ids(1, 60));
    const BookRunReport next = Run(book_);
    EXPECT_EQ(next.status, BookRunStatus::kMerged);
    EXPECT_EQ(next.progress.posted, 41);
    EXPECT_EQ(ReadFile(next.bookFile), FreshBook(book_));
}

TEST_F(BookRunTest, ARunThatPausedItselfGoesOnWhenTheSiteLetsUsInAgain) {
    book_.Publish(Ids(1, 40));
    site_.RefuseAfter(10, Reply{503, "busy", {}});
    BookRunRequest request;
    request.failuresBeforePause = 3;
    request.stall.firstPause = std::chrono::milliseconds(20);
    BookRunObserver observer;
    observer.stalled = [&](const RowFailure&, std::chrono::milliseconds) {
        site_.RefuseAfter(-1, {});
    };
    request.listAddress = book_.ListAddress();
    WorkerPool pool;
    const BookRunReport report = RunBook(pool, request, observer);
    EXPECT_EQ(report.status, BookRunStatus::kMerged);
    EXPECT_EQ(report.stalls, 1);
    EXPECT_FALSE(report.gaveUp);
    EXPECT_TRUE(report.unsavedRows.empty());
    EXPECT_EQ(report.progress.downloaded, 40);
}

// The pause comes when the last ten chapters have failed, with nothing left to download: the run
// waits it out and takes them up again rather than ending with them failed.
TEST_F(BookRunTest, ARunThatPausesItselfAtItsLastChaptersTakesThemUpAfterThePause) {
    book_.Publish(Ids(1, 20));
    const Reply refusal{503, "busy", {}};
    for (int id = 11; id <= 20; ++id) {
        site_.Serve(book_.ChapterPath(id),
                    {refusal, refusal, refusal, Page(ChapterPage(book_.Text(id)))});
    }
    BookRunRequest request;
    request.perSite = 1;  // one at a time: every refusal counts against its chapter
    request.stall.firstPause = std::chrono::milliseconds(20);
    request.listAddress = book_.ListAddress();
    WorkerPool pool;
    const BookRunReport report = RunBook(pool, request);
    EXPECT_EQ(report.status, BookRunStatus::kMerged);
    EXPECT_EQ(report.stalls, 1);
    EXPECT_EQ(report.progress.downloaded, 20);
    EXPECT_EQ(ReadFile(report.bookFile), FreshBook(book_));
}

TEST_F(BookRunTest, TheFailedChaptersAreListedWithTheReasonOfTheirLastAttempt) {
    book_.Publish(Ids(1, 7));
    site_.Serve(book_.ChapterPath(2), Reply{404, "<html>gone</html>", {}});
    site_.Serve(book_.ChapterPath(3), Reply{500, ChapterPage("oops"), {}});
    site_.Serve(book_.ChapterPath(4), Reply{.fault = Reply::Fault::kDrop});
    site_.Serve(book_.ChapterPath(5), Page(""));
    site_.Serve(book_.ChapterPath(6), Reply{200, "slow", {}, std::chrono::milliseconds(2500)});
    site_.Serve(book_.ChapterPath(7), Redirect(book_.ChapterPath(7)));
    FetchLimits limits;
    limits.stallSeconds = 1;  // a transfer that stalls for a second is given up
    SetFetchLimits(limits);
    const BookRunReport report = Run(book_);
    SetFetchLimits({});
    EXPECT_EQ(report.status, BookRunStatus::kChaptersFailed);
    const std::vector<RowFailure> expected = {
        {FailureReason::kHttpStatus, "404"}, {FailureReason::kHttpStatus, "500"},
        {FailureReason::kConnection, ""},    {FailureReason::kEmptyPage, ""},
        {FailureReason::kTimeout, ""},       {FailureReason::kTooManyRedirects, ""},
    };
    ASSERT_EQ(report.unsavedRows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [index, row] = report.unsavedRows[i];
        EXPECT_EQ(index, static_cast<int>(i) + 1);
        EXPECT_EQ(row.title, SerialBook::ChapterTitle(static_cast<int>(i) + 2));
        EXPECT_EQ(row.status, RowStatus::kFailed);
        EXPECT_EQ(row.failure, expected[i]) << index;
    }
    EXPECT_EQ(FailureTextEnglish(report.unsavedRows[0].second.failure), "HTTP status 404");
    EXPECT_EQ(FailureTextEnglish(report.unsavedRows[2].second.failure), "connection error");
    EXPECT_EQ(FailureTextEnglish(report.unsavedRows[4].second.failure), "time-out");
    EXPECT_EQ(FailureTextEnglish(report.unsavedRows[5].second.failure), "too many redirects");
    EXPECT_EQ(FailureText(report.unsavedRows[3].second.failure), Gbk("网页是空的"));
}

}  // namespace
}  // namespace lorvane
