// A download through the main window from a book whose chapter pages go wrong in every way a
// site's can (see support/faulty_book.h): the run ends by its own time limits, the faulty rows are
// marked failed and stay checked for the next run, and the good rows are saved.
#include <QPushButton>
#include <optional>

#include "core/book/book_files.h"
#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"
#include "support/faulty_book.h"
#include "support/test_site.h"
#include "ui/chapter_list_model.h"
#include "ui/download_controller.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::FaultyBook;

class FaultRunTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        open();
        // A report that the test does not answer closes by itself.
        LimitNoticeTimeouts(2000);
        // A second at the most per page fetch, so stalls and trickles end fast.
        FetchLimits limits;
        limits.stallSeconds = 1;
        limits.totalSeconds = 1;
        SetFetchLimits(limits);
    }
    void TearDown() override {
        SetFetchLimits({});
        WindowTest::TearDown();
    }

    ChapterRow rowAt(int position) { return mainWindow().chapterModel()->table().Row(position); }
    std::optional<std::string> chapterFile(int position) {
        return ReadWholeFile(ChapterFilePath(mainWindow().bookTitle(), position));
    }

    testing::TestSite site_;
    FaultyBook book_{site_};
};

TEST_F(FaultRunTest, FaultyRowsFailAndStayCheckedWhileTheGoodOnesAreSaved) {
    fetchBookList(site_.Address(FaultyBook::kListPath));
    ASSERT_EQ(mainWindow().chapterModel()->rowCount(), book_.Chapters());
    click(controls().downloadButton);
    // A guard only: the run's own time limits end it.
    ASSERT_TRUE(
        testing::WaitFor([this] { return !mainWindow().downloadController()->running(); }, 120000));
    for (int number = 1; number <= book_.Chapters(); ++number) {
        const ChapterRow row = rowAt(number - 1);
        const bool failed = row.status == RowStatus::kFailed;
        EXPECT_EQ(book_.Misjudged(number, failed, chapterFile(number - 1)), "")
            << "chapter " << number << ": " << book_.Fault(number);
        EXPECT_TRUE(failed ? row.checked : row.status == RowStatus::kDone && !row.checked)
            << "chapter " << number << ": " << book_.Fault(number);
    }
}

}  // namespace
}  // namespace lorvane
