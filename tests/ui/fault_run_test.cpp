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
        Open();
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

    ChapterRow RowAt(int position) { return Main().chapterModel()->table().Row(position); }
    std::optional<std::string> ChapterFile(int position) {
        return ReadWholeFile(ChapterFilePath(Main().bookTitle(), position));
    }

    testing::TestSite site_;
    FaultyBook book_{site_};
};

TEST_F(FaultRunTest, FaultyRowsFailAndStayCheckedWhileTheGoodOnesAreSaved) {
    FetchBookList(site_.Address(FaultyBook::kListPath));
    ASSERT_EQ(Main().chapterModel()->rowCount(), book_.Chapters());
    Click(Controls().downloadButton);
    // A guard only: the run's own time limits end it.
    ASSERT_TRUE(
        testing::WaitFor([this] { return !Main().downloadController()->running(); }, 120000));
    for (int number = 1; number <= book_.Chapters(); ++number) {
        const ChapterRow row = RowAt(number - 1);
        const bool failed = row.status == RowStatus::kFailed;
        EXPECT_EQ(book_.Misjudged(number, failed, ChapterFile(number - 1)), "")
            << "chapter " << number << ": " << book_.Fault(number);
        EXPECT_TRUE(failed ? row.checked : row.status == RowStatus::kDone && !row.checked)
            << "chapter " << number << ": " << book_.Fault(number);
    }
}

}  // namespace
}  // namespace lorvane
