// The download run as the user drives it: the buttons of the main window against a chapter site
// on 127.0.0.1, with the program's end-of-run notices answered through their real buttons.
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "core/book/book_files.h"
#include "core/download/chapter_checks.h"
#include "core/files/file_io.h"
#include "core/files/settings_file.h"
#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/epub_reading.h"
#include "support/test_site.h"
#include "ui/browser_page_reader.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/download_controller.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::Page;
using testing::Reply;
using testing::SeenBox;
using testing::StepScript;
using testing::TestSite;
using testing::WindowTest;

const std::string kSeparator = "\r\n\r\n";
const QString kRunStarted = QStringLiteral("正在下载小说章节内容，请等候...");

std::string ChapterPath(int number) {
    return "/book/" + std::to_string(number) + ".html";
}

Reply ChapterPage(int number) {
    return Page(testing::ChapterPage(Gbk("正文") + std::to_string(number) + "<BR/>end"));
}

// The chapter file of chapter `number`: its title line, then the body with the line break tag
// turned into a line break.
std::string ChapterFileText(int number) {
    return Gbk("第" + std::to_string(number) + "章") + "\r\n" + Gbk("正文") +
           std::to_string(number) + "\r\nend";
}

QString FailureSummary(int failed) {
    return QStringLiteral("有%1个章节的内容下载失败，请点击继续下载，或直接手动合并小说")
        .arg(failed);
}

QString Stopped(int downloaded) {
    return QStringLiteral("下载已停止，本次下载了%1个章节，未下载的章节仍然勾选着").arg(downloaded);
}

QString Progress(int downloaded) {
    return QStringLiteral("%1个章节内容已下载，请等候章节内容下载完毕...").arg(downloaded);
}

class DownloadRunTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        // A report that a test does not expect closes by itself instead of holding the test.
        LimitNoticeTimeouts(2000);
    }

    // Serves a book of `chapters` chapters and fetches its list through the window.
    void fetchBook(int chapters) {
        chapters_ = chapters;
        for (int number = 1; number <= chapters; ++number) {
            site_.Serve(ChapterPath(number), ChapterPage(number));
        }
        site_.Serve("/book/index.html", Page(testing::ChapterListPage(Gbk("长夜书"), Gbk("某人"),
                                                                      testing::Ids(1, chapters))));
        fetchBookList(site_.Address("/book/index.html"));
        ASSERT_EQ(mainWindow().chapterModel()->rowCount(), chapters);
        ASSERT_EQ(controls().titleLabel->text(), "长夜书");
    }

    // The user's click, then the events of the run until it has ended (and its report has gone).
    void download() {
        click(controls().downloadButton);
        ASSERT_TRUE(testing::WaitFor(
            [this] { return !mainWindow().downloadController()->running(); }, 60000));
    }

    // Starts a run from the program's event loop, as the user would, for a test that ends the
    // program during it; returns the loop's exit code, 1 when the program did not end within 10 s.
    int downloadUntilTheProgramEnds() {
        QTimer::singleShot(0, &mainWindow(), [this] { click(controls().downloadButton); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(10000);
        return QApplication::exec();
    }

    ChapterRow rowAt(int position) { return mainWindow().chapterModel()->table().Row(position); }
    QString statusCell(int position, int role) {
        ChapterListModel* model = mainWindow().chapterModel();
        return model->data(model->index(position, ChapterListModel::kStatusColumn), role)
            .toString();
    }
    QString statusTip(int position) { return statusCell(position, Qt::ToolTipRole); }
    std::vector<int> highlighted() { return controls().chapterList->highlightedRows(); }
    int chapterHits() const {
        int hits = 0;
        for (int number = 1; number <= chapters_; ++number) hits += site_.Hits(ChapterPath(number));
        return hits;
    }
    static std::filesystem::path bookFolder() { return BookFolderPath(Gbk("长夜书")); }
    std::filesystem::path bookPath() {
        return MergedBookPath(mainWindow().bookTitle(), mainWindow().bookAuthor());
    }
    std::string bookBytes() { return ReadWholeFile(bookPath()).value_or("<missing>"); }
    std::string chapterFile(int position) {
        return ReadWholeFile(ChapterFilePath(mainWindow().bookTitle(), position))
            .value_or("<missing>");
    }

    void expectSaved(int position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(rowAt(position).status, RowStatus::kDone);
        EXPECT_FALSE(rowAt(position).checked);
        EXPECT_EQ(chapterFile(position), ChapterFileText(position + 1));
    }
    // The enabled states of a run, or of idle.
    void expectRunControls(bool running) {
        EXPECT_EQ(controls().downloadButton->isEnabled(), !running);
        EXPECT_EQ(controls().fetchButton->isEnabled(), !running);
        EXPECT_EQ(rules().isEnabled(), !running);
        EXPECT_EQ(controls().pageCaptureBox->isEnabled(), !running);
        EXPECT_EQ(controls().pauseButton->isEnabled(), running);
        EXPECT_EQ(controls().stopButton->isEnabled(), running);
        // Tasks know their rows by position: no row may be deleted or moved under them.
        EXPECT_EQ(controls().deleteHighlightedButton->isEnabled(), !running);
        EXPECT_EQ(controls().moveUpButton->isEnabled(), !running);
        EXPECT_EQ(controls().moveDownButton->isEnabled(), !running);
    }

    TestSite site_;
    int chapters_ = 0;
};

TEST_F(DownloadRunTest, FailedRowStaysCheckedForTheNextRunAndTheMergeIsLeftToTheUser) {
    fetchBook(4);
    site_.Serve(ChapterPath(3), Reply{404, "<html>not found</html>", {}});
    BoxScript noReport;
    download();
    EXPECT_TRUE(noReport.seen().empty());  // chapters failed with auto-merge on: no notice
    for (int position : {0, 1, 3}) expectSaved(position);
    EXPECT_EQ(rowAt(2).status, RowStatus::kFailed);
    EXPECT_TRUE(rowAt(2).checked);
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 3);
    EXPECT_EQ(chapterFile(2), "<missing>");
    EXPECT_EQ(status(), FailureSummary(1));
    // The status cell says why the row failed.
    EXPECT_EQ(statusTip(2), "网站回答错误404");
    EXPECT_TRUE(statusTip(1).isEmpty());
    // Saved rows lose the highlight their start gave them; the failed row keeps it.
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    EXPECT_FALSE(controls().autoMergeBox->isChecked());
    EXPECT_TRUE(controls().mergeButton->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(bookPath()));
    expectRunControls(false);

    // Continuing takes exactly the row still checked; auto-merge is off now.
    site_.Serve(ChapterPath(3), ChapterPage(3));
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].title, "提示");
    EXPECT_EQ(report.seen()[0].text, "章节内容已下载完毕");
    EXPECT_EQ(report.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(status(), FailureSummary(0));
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 1);
    for (int number : {1, 2, 4}) EXPECT_EQ(site_.Hits(ChapterPath(number)), 1) << number;
    expectSaved(2);
    EXPECT_FALSE(std::filesystem::exists(bookPath()));

    // The merge command, with the button held down while its report is up.
    BoxScript merged;
    merged.press(QMessageBox::Ok, [this] {
        EXPECT_FALSE(controls().mergeButton->isEnabled());
        EXPECT_EQ(status(), "整本小说下载完毕");
    });
    click(controls().mergeButton);
    ASSERT_EQ(merged.seen().size(), 1u);
    EXPECT_EQ(merged.seen()[0].text, "整本小说下载完毕");
    EXPECT_EQ(merged.seen()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(controls().mergeButton->isEnabled());
    EXPECT_EQ(bookBytes(), ChapterFileText(1) + kSeparator + ChapterFileText(2) + kSeparator +
                               ChapterFileText(3) + kSeparator + ChapterFileText(4));

    // The run, not the user, unticked auto-merge: the next book has it again.
    fetchBook(2);
    EXPECT_TRUE(controls().autoMergeBox->isChecked());
    EXPECT_FALSE(controls().mergeButton->isEnabled());
}

// Without auto-merge the report of a run with failures says how many failed and what to do; a
// merge of a book with rows still missing says how many it left out; and auto-merge that the user
// turned off stays off for the next book.
TEST_F(DownloadRunTest, ReportsSayWhatFailedAndWhatTheMergeLeftOut) {
    fetchBook(3);
    click(controls().autoMergeBox);
    ASSERT_FALSE(controls().autoMergeBox->isChecked());
    click(controls().epubBox);
    site_.Serve(ChapterPath(2), Reply{404, "<html>not found</html>", {}});
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text,
              "有1个章节的内容下载失败，它们仍然勾选着，可以点击“下载章节内容”再次下载");
    EXPECT_EQ(status(), FailureSummary(1));

    BoxScript merged;
    merged.press(QMessageBox::Ok);
    click(controls().mergeButton);
    ASSERT_EQ(merged.seen().size(), 1u);
    EXPECT_EQ(merged.seen()[0].text, "小说已合并，但有1个章节还没有下载，未合并进去");
    EXPECT_EQ(status(), merged.seen()[0].text);
    EXPECT_EQ(bookBytes(), ChapterFileText(1) + kSeparator + ChapterFileText(3));
    // The EPUB holds the same chapters as the text book.
    const std::vector<testing::ZipEntry> entries =
        testing::ReadZipEntries(EpubBookPath(mainWindow().bookTitle(), mainWindow().bookAuthor()));
    ASSERT_EQ(entries.size(), 8u);  // six files of the book, two chapters
    EXPECT_EQ(testing::ChapterTextOfDocument(entries[7].bytes),
              testing::ParagraphsOfChapterFile(ChapterFileText(3)));

    fetchBook(2);
    EXPECT_FALSE(controls().autoMergeBox->isChecked());
    EXPECT_TRUE(controls().mergeButton->isEnabled());
}

// Another address pasted after the fetch brings up another rule; the list on screen still
// downloads with the rule it was fetched with.
TEST_F(DownloadRunTest, TheListIsDownloadedWithTheRuleItWasFetchedWith) {
    fetchBook(2);
    const QString listRule = rules().ruleList()->currentItem()->text();
    const std::vector<std::string> names = ListRuleNames();
    int other = 0;
    while (other < static_cast<int>(names.size()) && FromGbk(names[other]) == listRule) ++other;
    ASSERT_LT(other, static_cast<int>(names.size()));
    const DownloadRule otherRule = ReadRule(other + 1);
    controls().addressBox->setText(FromGbk(otherRule.Field(RuleField::kAddress)));
    ASSERT_EQ(box(RuleField::kContentLeft), FromGbk(otherRule.Field(RuleField::kContentLeft)));

    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "整本小说下载完毕");
    for (int position : {0, 1}) expectSaved(position);
}

TEST_F(DownloadRunTest, RunWithoutFailuresMergesTheBookAndSaysSo) {
    fetchBook(3);
    BoxScript report;
    report.press(QMessageBox::Ok, [this] {
        EXPECT_EQ(status(), "整本小说下载完毕");
        EXPECT_FALSE(controls().autoMergeBox->isEnabled());  // held while the report runs
        expectRunControls(true);
    });
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].title, "提示");
    EXPECT_EQ(report.seen()[0].text, "整本小说下载完毕");
    EXPECT_EQ(report.seen()[0].icon, QMessageBox::Information);
    for (int position = 0; position < 3; ++position) expectSaved(position);
    EXPECT_EQ(bookBytes(), ChapterFileText(1) + kSeparator + ChapterFileText(2) + kSeparator +
                               ChapterFileText(3));
    EXPECT_TRUE(highlighted().empty());
    EXPECT_TRUE(controls().autoMergeBox->isChecked());
    EXPECT_TRUE(controls().autoMergeBox->isEnabled());
    EXPECT_FALSE(controls().mergeButton->isEnabled());
    expectRunControls(false);

    // The pool stays up between runs; the window's going stops it.
    EXPECT_EQ(pool_.State(), WorkerPool::kRunning);
    window_.reset();
    EXPECT_NE(pool_.State(), WorkerPool::kRunning);
}

TEST_F(DownloadRunTest, RunWithNothingCheckedWritesAnEmptyBook) {
    fetchBook(2);
    click(controls().invertAllButton);
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "整本小说下载完毕");
    EXPECT_EQ(chapterHits(), 0);
    EXPECT_EQ(bookBytes(), "");
}

TEST_F(DownloadRunTest, MergeThatCannotWriteIsReportedAndCanBeRepeated) {
    fetchBook(2);
    // A folder where the book file should go: the book cannot be written.
    std::filesystem::create_directory(bookPath());
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "合并失败,请手动重新合并!");
    EXPECT_EQ(report.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(status(), "合并失败,请手动重新合并!");
    EXPECT_FALSE(controls().autoMergeBox->isChecked());
    EXPECT_TRUE(controls().mergeButton->isEnabled());

    // The merge command says it without the "!" in its notice.
    BoxScript again;
    again.press(QMessageBox::Ok).press(QMessageBox::Ok);
    click(controls().mergeButton);
    EXPECT_EQ(status(), "合并失败,请手动重新合并!");
    std::filesystem::remove(bookPath());
    click(controls().mergeButton);
    ASSERT_EQ(again.seen().size(), 2u);
    EXPECT_EQ(again.seen()[0].text, "合并失败,请手动重新合并");
    EXPECT_EQ(again.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(again.seen()[1].text, "整本小说下载完毕");
    EXPECT_EQ(status(), "整本小说下载完毕");
    EXPECT_EQ(bookBytes(), ChapterFileText(1) + kSeparator + ChapterFileText(2));

    // The merge button is there exactly while auto-merge is off.
    click(controls().autoMergeBox);
    EXPECT_TRUE(controls().autoMergeBox->isChecked());
    EXPECT_FALSE(controls().mergeButton->isEnabled());
    click(controls().autoMergeBox);
    EXPECT_TRUE(controls().mergeButton->isEnabled());
}

TEST_F(DownloadRunTest, TheEpubBoxIsRememberedAndBothMergesWriteTheEpubToo) {
    EXPECT_FALSE(controls().epubBox->isChecked());
    click(controls().epubBox);
    EXPECT_EQ(ReadSettings()["epub"], "1");

    fetchBook(2);
    const std::filesystem::path epub =
        EpubBookPath(mainWindow().bookTitle(), mainWindow().bookAuthor());
    // A folder where the EPUB should go: the text book is written, the EPUB cannot be.
    std::filesystem::create_directory(epub);
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "整本小说已合并,但EPUB生成失败,请手动重新合并!");
    EXPECT_EQ(report.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(status(), "整本小说已合并,但EPUB生成失败,请手动重新合并!");
    EXPECT_EQ(bookBytes(), ChapterFileText(1) + kSeparator + ChapterFileText(2));
    EXPECT_TRUE(controls().mergeButton->isEnabled());

    std::filesystem::remove(epub);
    BoxScript again;
    again.press(QMessageBox::Ok);
    click(controls().mergeButton);
    ASSERT_EQ(again.seen().size(), 1u);
    EXPECT_EQ(again.seen()[0].text, "整本小说下载完毕");
    const std::vector<testing::ZipEntry> entries = testing::ReadZipEntries(epub);
    ASSERT_EQ(entries.size(), 8u);  // six files of the book, two chapters
    EXPECT_EQ(testing::ChapterTextOfDocument(entries[7].bytes),
              testing::ParagraphsOfChapterFile(ChapterFileText(2)));

    // The next start remembers the box.
    window_.reset();
    open();
    EXPECT_TRUE(controls().epubBox->isChecked());
    click(controls().epubBox);
    EXPECT_EQ(ReadSettings()["epub"], "0");
}

// "Where is my book?": the reports of a written book keep their texts, say under them where the
// files are, and offer to open their folder; the window shows the work folder all along.
TEST_F(DownloadRunTest, TheReportsSayWhereTheBookIsAndOpenItsFolder) {
    const QString work = QString::fromStdString(std::filesystem::current_path().string());
    EXPECT_EQ(controls().workFolderLabel->toolTip(), work);
    EXPECT_TRUE(controls().workFolderLabel->text().startsWith("工作文件夹："));
    testing::OpenedUrls opened("file");
    click(controls().openFolderButton);
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(work)});

    click(controls().epubBox);
    fetchBook(2);
    BoxScript report;
    report.Press(QStringLiteral("打开文件夹"));
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    const SeenBox& seen = report.seen()[0];
    EXPECT_EQ(seen.text, "整本小说下载完毕");
    EXPECT_EQ(seen.details,
              "小说：" + work + "/长夜书(某人).txt\nEPUB：" + work + "/长夜书(某人).epub");
    // In the order of the desktop's dialogs.
    EXPECT_EQ(seen.buttonTexts.size(), 2);
    EXPECT_TRUE(seen.buttonTexts.contains("打开文件夹"))
        << seen.buttonTexts.join(' ').toStdString();
    EXPECT_EQ(seen.defaultButton, "确定");
    EXPECT_EQ(status(), "整本小说下载完毕");
    EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(work));
    EXPECT_TRUE(std::filesystem::exists(bookPath()));

    // Without the merge, the chapters' folder.
    click(controls().epubBox);
    click(controls().autoMergeBox);
    mainWindow().chapterModel()->table().Edit([](std::vector<ChapterRow>& rows) {
        for (ChapterRow& row : rows) row.checked = true;
    });
    BoxScript chapters;
    chapters.Press(QStringLiteral("打开文件夹"));
    download();
    ASSERT_EQ(chapters.seen().size(), 1u);
    EXPECT_EQ(chapters.seen()[0].text, "章节内容已下载完毕");
    EXPECT_EQ(chapters.seen()[0].details, "章节文件：" + work + "/长夜书");
    EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(work + "/长夜书"));
}

// Ticked once the book is written (auto-merge ticked, so no merge is left to click), the EPUB
// box writes the EPUB at once; ticked before, it only waits for the merge.
TEST_F(DownloadRunTest, TickingEpubOnceTheBookIsWrittenMakesTheEpub) {
    fetchBook(2);
    const std::filesystem::path epub =
        EpubBookPath(mainWindow().bookTitle(), mainWindow().bookAuthor());
    BoxScript none;
    click(controls().epubBox);
    click(controls().epubBox);
    EXPECT_TRUE(none.seen().empty());
    EXPECT_FALSE(std::filesystem::exists(epub));

    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_TRUE(std::filesystem::exists(bookPath()));
    EXPECT_FALSE(std::filesystem::exists(epub));
    EXPECT_FALSE(controls().mergeButton->isEnabled());

    BoxScript written;
    written.press(QMessageBox::Ok);
    click(controls().epubBox);
    ASSERT_EQ(written.seen().size(), 1u);
    EXPECT_EQ(written.seen()[0].text, "EPUB已生成");
    EXPECT_EQ(written.seen()[0].details,
              "EPUB：" + QString::fromStdString(std::filesystem::absolute(epub).string()));
    EXPECT_EQ(status(), "EPUB已生成");
    const std::vector<testing::ZipEntry> entries = testing::ReadZipEntries(epub);
    ASSERT_EQ(entries.size(), 8u);  // six files of the book, two chapters
    EXPECT_EQ(testing::ChapterTextOfDocument(entries[7].bytes),
              testing::ParagraphsOfChapterFile(ChapterFileText(2)));
    EXPECT_EQ(ReadSettings()["epub"], "1");
}

// 25 rows and every page held by the site: the pool's 20 workers take the first 20, and 5 wait in
// the queue. A stop ends the transfers in flight and drops the queued rows; a pause lets the
// running ones finish first.
TEST_F(DownloadRunTest, StopEndsRunningTransfersAndDropsQueuedRows) {
    constexpr int kRows = 25;
    constexpr int kWorkers = 20;
    for (bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "pause, then stop" : "stop");
        std::filesystem::remove_all(bookFolder());  // a book never downloaded before
        fetchBook(kRows);
        for (int number = 1; number <= kRows; ++number) site_.Hold(ChapterPath(number));
        StepScript steps;
        steps.when([this] { return chapterHits() == kWorkers; },
                   [&] {
                       // What the workers handed over.
                       ASSERT_TRUE(testing::WaitFor(
                           [this] { return highlighted().size() == size_t{kWorkers}; }));
                       expectRunControls(true);
                       EXPECT_EQ(status(), kRunStarted);
                       EXPECT_EQ(rowAt(0).status, RowStatus::kDownloading);
                       EXPECT_EQ(rowAt(kWorkers).status, RowStatus::kWaiting);
                       // Each running row is highlighted when its task begins.
                       EXPECT_EQ(highlighted().size(), size_t{kWorkers});
                       click(pauseFirst ? controls().pauseButton : controls().stopButton);
                       EXPECT_EQ(controls().pauseButton->text(), pauseFirst ? "继续" : "暂停");
                       // Stopped, the site never answers: the stop alone must end the run.
                       if (pauseFirst) site_.ReleaseAll();
                   });
        if (pauseFirst) {
            // Paused: the running tasks finish, the queued ones wait at the gate.
            steps.when([this] { return status() == Progress(kWorkers); },
                       [this] {
                           click(controls().stopButton);
                           EXPECT_EQ(controls().pauseButton->text(), "暂停");
                       });
        }
        BoxScript noReport;
        download();
        EXPECT_TRUE(steps.finished());
        EXPECT_TRUE(noReport.seen().empty());
        const int saved = pauseFirst ? kWorkers : 0;
        for (int position = 0; position < saved; ++position) expectSaved(position);
        for (int position = saved; position < kRows; ++position) {
            EXPECT_EQ(rowAt(position).status, RowStatus::kWaiting) << position;
            EXPECT_TRUE(rowAt(position).checked) << position;
        }
        EXPECT_EQ(chapterHits(), kWorkers);
        EXPECT_EQ(status(), Stopped(saved));  // no report after a stop
        site_.ReleaseAll();
        EXPECT_TRUE(highlighted().empty());
        EXPECT_EQ(controls().pauseButton->text(), "暂停");
        expectRunControls(false);
    }
}

// Paused while its last rows are in flight, a run ends when they land: the button reads "暂停"
// again and the next run is not held.
TEST_F(DownloadRunTest, ARunThatEndsPausedLeavesTheWindowReadyForTheNext) {
    fetchBook(3);
    for (int number = 1; number <= 3; ++number) site_.Hold(ChapterPath(number));
    StepScript steps;
    steps.when([this] { return chapterHits() == 3; },
               [this] {
                   click(controls().pauseButton);
                   EXPECT_EQ(controls().pauseButton->text(), "继续");
                   site_.ReleaseAll();
               });
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(report.finished());
    for (int position = 0; position < 3; ++position) expectSaved(position);
    EXPECT_EQ(controls().pauseButton->text(), "暂停");

    fetchBook(4);  // the site has added a chapter
    BoxScript next;
    next.press(QMessageBox::Ok);
    download();
    expectSaved(3);
    EXPECT_EQ(status(), "整本小说下载完毕");
}

TEST_F(DownloadRunTest, ClosingTheWindowDuringARunStopsItAndEndsTheProgram) {
    constexpr int kRows = 25;
    constexpr int kWorkers = 20;
    for (bool exitButton : {true, false}) {
        SCOPED_TRACE(exitButton ? "exit button" : "close box");
        if (!window_) open();
        std::filesystem::remove_all(bookFolder());  // a book never downloaded before
        fetchBook(kRows);
        for (int number = 1; number <= kRows; ++number) site_.Hold(ChapterPath(number));
        StepScript steps;
        steps.when([this] { return chapterHits() == kWorkers; },
                   [&] {
                       // The site never answers: the program ends because the close stops the
                       // transfers, not because they finish.
                       if (exitButton) {
                           click(controls().exitButton);
                       } else {
                           mainWindow().windowHandle()->close();
                       }
                   });
        BoxScript noReport;
        EXPECT_EQ(downloadUntilTheProgramEnds(), 0);
        EXPECT_TRUE(noReport.seen().empty());
        EXPECT_FALSE(mainWindow().isVisible());
        for (int position = 0; position < kRows; ++position) {
            EXPECT_TRUE(rowAt(position).checked) << position;
            EXPECT_EQ(chapterFile(position), "<missing>") << position;
        }
        EXPECT_EQ(chapterHits(), kWorkers);
        window_.reset();
        EXPECT_TRUE(pool_.IsIdle());
        site_.ReleaseAll();
    }
}

// A serialised book fetched again after the site added chapters: the saved rows show "已下载"
// unchecked, only the new ones are downloaded, and the merge writes the whole book.
TEST_F(DownloadRunTest, ABookSavedBeforeDownloadsOnlyItsNewChapters) {
    fetchBook(5);
    BoxScript first;
    first.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(first.seen().size(), 1u);

    fetchBook(7);  // two chapters more; the site counts requests afresh
    EXPECT_EQ(status(), "小说章节名获取成功，5章已下载过，2章是新的，请点击下载章节内容！");
    for (int position = 0; position < 7; ++position) {
        const bool saved = position < 5;
        EXPECT_EQ(rowAt(position).status, saved ? RowStatus::kSaved : RowStatus::kWaiting);
        EXPECT_EQ(rowAt(position).checked, !saved);
        EXPECT_EQ(statusCell(position, Qt::DisplayRole), saved ? "已下载" : "等待下载");
    }
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "整本小说下载完毕");
    EXPECT_EQ(chapterHits(), 2);
    std::string whole;
    for (int number = 1; number <= 7; ++number) {
        whole += ChapterFileText(number) + (number < 7 ? kSeparator : "");
    }
    EXPECT_EQ(bookBytes(), whole);
}

// A phrase file past its cap is read up to it, and a notice says so while the run goes on.
TEST_F(DownloadRunTest, AHugePhraseFileIsReadUpToItsCapAndSaysSo) {
    ASSERT_TRUE(WriteFileAtomically(BlockPhraseFilePath(),
                                    std::string(kMaxPhraseFileBytes, '#') + "\nSlow down\n"));
    fetchBook(3);
    BoxScript boxes;
    boxes.press(QMessageBox::Ok).press(QMessageBox::Ok);
    download();
    ASSERT_TRUE(testing::WaitFor([&] { return boxes.finished(); }, 10000));
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].text,
              "拦截页面提示语.txt大于1MB，只用了其中前1MB里的提示语\n(3秒后自动关闭)");
    EXPECT_EQ(boxes.seen()[1].text, "整本小说下载完毕");
}

// A book folder whose rename journal cannot be read: the status line says so after the fetch and
// after a click on the download button, which downloads nothing.
TEST_F(DownloadRunTest, AFolderThatCannotBePreparedSaysWhatIsWrongWithIt) {
    fetchBook(5);
    BoxScript first;
    first.press(QMessageBox::Ok);
    download();
    std::filesystem::create_directory(bookFolder() / "章节改名记录.txt");

    fetchBook(6);
    const QString why =
        "文件夹“长夜书”无法按新目录整理：改名记录“长夜书/章节改名记录.txt”"
        "无法读取（被同名的文件夹占着）。请检查文件夹后重新获取章节！";
    EXPECT_EQ(status(), why);
    const int hits = chapterHits();
    click(controls().downloadButton);
    EXPECT_EQ(status(), why);
    EXPECT_FALSE(mainWindow().downloadController()->running());
    EXPECT_EQ(chapterHits(), hits);
}

// A site that starts refusing everything: after ten chapters failed in a row the run pauses itself
// and asks whether to go on. Going on, once the site lets us in again, brings every chapter;
// stopping keeps what was saved and leaves the rest checked.
TEST_F(DownloadRunTest, ARunOfFailuresPausesTheRunAndAsksWhetherToGoOn) {
    // Enough rows that the pool's twenty workers cannot have taken them all by the tenth failure.
    constexpr int kRows = 80;
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        std::filesystem::remove_all(bookFolder());
        fetchBook(kRows);
        site_.RefuseAfter(5, Reply{403, "Forbidden", {}});
        BoxScript boxes;
        boxes.press(goOn ? QMessageBox::Yes : QMessageBox::No, [&] {
            EXPECT_EQ(status(), "连续10个章节下载失败，下载已自动暂停");
            EXPECT_EQ(controls().pauseButton->text(), "继续");
            if (goOn) site_.RefuseAfter(-1, {});  // the site lets us in again
        });
        if (goOn) boxes.press(QMessageBox::Ok);  // the end-of-run report
        download();
        ASSERT_EQ(boxes.seen().size(), goOn ? 2u : 1u) << status().toStdString();
        const SeenBox& question = boxes.seen()[0];
        EXPECT_TRUE(question.text.contains("最后一章的原因：网站回答错误403"))
            << question.text.toStdString();
        EXPECT_EQ(question.buttonTexts, (QStringList{"是", "否"}));
        EXPECT_EQ(controls().pauseButton->text(), "暂停");
        if (goOn) {
            EXPECT_EQ(boxes.seen()[1].text, "整本小说下载完毕");
            for (int position = 0; position < kRows; ++position) expectSaved(position);
            continue;
        }
        EXPECT_EQ(status(), Stopped(5));
        int untouched = 0;
        for (int position = 0; position < kRows; ++position) {
            const ChapterRow row = rowAt(position);
            if (row.status == RowStatus::kDone) continue;
            EXPECT_TRUE(row.checked) << position;
            untouched +=
                row.status == RowStatus::kWaiting && site_.Hits(ChapterPath(position + 1)) == 0;
        }
        EXPECT_GT(untouched, 0);  // not every chapter was tried and failed
    }
}

TEST_F(DownloadRunTest, TheSettingOfRequestsAtOnceHoldsForTheSite) {
    fetchBook(12);
    for (int number = 1; number <= 12; ++number) {
        site_.Serve(ChapterPath(number),
                    Reply{200, ChapterPage(number).body, {}, std::chrono::milliseconds(20)});
    }
    controls().perSiteBox->setValue(2);
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();
    ASSERT_EQ(report.seen().size(), 1u);
    const std::vector<int> inFlight = site_.InFlightAtArrivals();
    EXPECT_LE(*std::max_element(inFlight.begin() + 1, inFlight.end()), 2);  // after the list
    for (int position = 0; position < 12; ++position) expectSaved(position);
    // The setting is kept for the next start.
    window_.reset();
    open();
    EXPECT_EQ(controls().perSiteBox->value(), 2);
}

// The browser path: chapter pages whose text only a script writes, read through the window's
// embedded browser. The markers are plain text of the rendered page, as in the shipped rule.
class PageCaptureTest : public DownloadRunTest {
  protected:
    void fetchScriptedBook(int chapters) {
        fetchBook(chapters);
        // Pages that show too little are given up soon: the tests' pages write at once.
        reader().setSettleMs(600);
        reader().setAttemptPauseMs(50);
        controls().pageCaptureBox->setChecked(true);
        rules()
            .fieldBox(RuleField::kContentLeft)
            ->setText(QStringLiteral("正在玩命为您加载中，请稍后！"));
        rules().fieldBox(RuleField::kContentRight)->setText(QStringLiteral("上一章"));
    }

    BrowserPageReader& reader() { return *mainWindow().findChild<BrowserPageReader*>(); }

    // A page that holds only the markers; `script` (UTF-8) writes the text into the element "c".
    static Reply pageWithScript(const std::string& script) {
        return Page(
            "<html><head><meta charset=\"utf-8\"></head><body><div>"
            "正在玩命为您加载中，请稍后！<span id=\"c\"></span>上一章</div><script>" +
            script + "</script></body></html>");
    }

    // A page that holds only the markers; its script writes `html` (UTF-8) between them.
    static Reply scriptedPage(const std::string& html, const std::string& charset = "utf-8") {
        const std::string page = "<html><head><meta charset=\"" + charset +
                                 "\"></head><body><p>首页</p>" +
                                 "<div>正在玩命为您加载中，请稍后！<span id=\"c\"></span><a "
                                 "href=\"#\">上一章</a></div>" +
                                 "<script>document.getElementById('c').innerHTML = '" + html +
                                 "';</script>" + "</body></html>";
        return Page(charset == "utf-8" ? page : Gbk(page));
    }

    // The chapter file of chapter `number` whose body rendered as `text` (UTF-8).
    static std::string capturedFile(int number, const std::string& text) {
        return Gbk("第" + std::to_string(number) + "章\r\n" + text);
    }
};

TEST_F(PageCaptureTest, SavesTheTextScriptsWroteAndRetriesPagesThatShowTooLittle) {
    fetchScriptedBook(3);
    const std::string first = "第一章的文字全由脚本写出，<br>源码里一个字也没有。";
    const std::string second = "这一页用国标码写成，由浏览器自己解码。";
    site_.Serve(ChapterPath(1), scriptedPage(first));
    site_.Serve(ChapterPath(2), scriptedPage(second, "gbk"));
    site_.Serve(ChapterPath(3), scriptedPage("只有九个字写出来了"));
    BoxScript noReport;
    download();

    EXPECT_TRUE(noReport.seen().empty());  // a chapter failed with auto-merge on: no notice
    EXPECT_EQ(chapterFile(0),
              capturedFile(1, "第一章的文字全由脚本写出，\r\n源码里一个字也没有。"));
    EXPECT_EQ(chapterFile(1), capturedFile(2, second));
    for (int position : {0, 1}) {
        EXPECT_EQ(rowAt(position).status, RowStatus::kDone);
        EXPECT_FALSE(rowAt(position).checked);
    }
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 5);
    // Each attempt reads its page for the settle time, then pauses before the next.
    const auto times = site_.HitTimes(ChapterPath(3));
    for (size_t k = 1; k < times.size(); ++k) {
        EXPECT_GE(times[k] - times[k - 1], std::chrono::milliseconds(650)) << k;
    }
    EXPECT_EQ(rowAt(2).status, RowStatus::kFailed);
    EXPECT_TRUE(rowAt(2).checked);
    EXPECT_EQ(chapterFile(2), "<missing>");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(status(), FailureSummary(1));
    EXPECT_TRUE(controls().mergeButton->isEnabled());
    expectRunControls(false);
    EXPECT_EQ(pool_.State(), WorkerPool::kStopped);  // the pool is not needed for this path
}

// Scripts often write the chapter some time after the page has loaded, or from a request of their
// own that the site answers late: the page is read until its text has come.
TEST_F(PageCaptureTest, ReadsTextThatScriptsWriteAfterThePageHasLoaded) {
    fetchScriptedBook(4);
    reader().setSettleMs(3000);
    reader().setAttemptPauseMs(1000);
    // Each chapter its own text: one text at several addresses is no chapter's.
    auto text = [](int number) {
        return "第" + std::to_string(number) + "章的文字在页面载入之后才由脚本写出来。";
    };
    const int delays[] = {50, 300, 1500};
    for (int number = 1; number <= 3; ++number) {
        const std::string write =
            "document.getElementById('c').textContent = '" + text(number) + "';";
        site_.Serve(ChapterPath(number),
                    pageWithScript("setTimeout(function () { " + write + " }, " +
                                   std::to_string(delays[number - 1]) + ");"));
    }
    site_.Serve(ChapterPath(4),
                pageWithScript("fetch('/book/late.txt').then(function (r) { return r.text(); })"
                               ".then(function (t) { document.getElementById('c').textContent "
                               "= t; });"));
    site_.Serve("/book/late.txt", Reply{200, text(4), {}, std::chrono::milliseconds(500)});
    BoxScript report;
    report.press(QMessageBox::Ok);
    download();

    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(chapterFile(position), capturedFile(position + 1, text(position + 1)));
        EXPECT_EQ(site_.Hits(ChapterPath(position + 1)), 1);  // no second attempt was needed
    }
    ASSERT_EQ(report.seen().size(), 1u);
    EXPECT_EQ(report.seen()[0].text, "整本小说下载完毕");
}

TEST_F(PageCaptureTest, OnlyWebAddressesAreOpened) {
    fetchScriptedBook(2);
    controls().prefixBox->setText(QStringLiteral("file:///etc/"));
    BoxScript noReport;
    download();
    for (int position : {0, 1}) {
        EXPECT_EQ(rowAt(position).status, RowStatus::kFailed);
        EXPECT_TRUE(rowAt(position).checked);
    }
    // Each row's highlight is gone with its failure, although no page was ever waited for.
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(status(), FailureSummary(2));
}

TEST_F(PageCaptureTest, APageThatNeverArrivesIsNotTakenForTheOneBefore) {
    fetchScriptedBook(2);
    const std::string first = "第一章在时限之内到了，第二章却一直没有来。";
    site_.Serve(ChapterPath(1), scriptedPage(first));
    site_.Serve(ChapterPath(2), scriptedPage("第二章的正文永远不会送到浏览器里面来。"));
    site_.Hold(ChapterPath(2));
    reader().setLoadLimitMs(300);
    BoxScript reports;
    reports.press(QMessageBox::Ok);
    download();
    site_.ReleaseAll();
    EXPECT_TRUE(reports.seen().empty());  // a chapter failed: no report

    EXPECT_EQ(chapterFile(0), capturedFile(1, first));
    // While the second page is awaited the browser still shows the first one.
    EXPECT_EQ(rowAt(1).status, RowStatus::kFailed);
    EXPECT_EQ(chapterFile(1), "<missing>");
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 5);
}

TEST_F(PageCaptureTest, PagesCannotPutUpDialogs) {
    fetchScriptedBook(1);
    const std::string text = "弹窗、确认框和输入框都不该出现在读者面前。";
    site_.Serve(ChapterPath(1),
                Page("<html><head><meta charset=\"utf-8\"></head><body><div>"
                     "正在玩命为您加载中，请稍后！<span id=\"c\"></span>上一章</div><script>"
                     "alert('关注我们'); confirm('离开？'); prompt('名字');"
                     "console.log('噪声');"
                     "document.getElementById('c').textContent = '" +
                     text + "';</script></body></html>"));
    BoxScript boxes;
    for (int k = 0; k < 4; ++k) boxes.press(QMessageBox::Ok);
    download();
    // The report of the finished book is the only box.
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "整本小说下载完毕");
    EXPECT_EQ(chapterFile(0), capturedFile(1, text));
}

TEST_F(PageCaptureTest, PauseAndStopActBetweenRows) {
    fetchScriptedBook(3);
    auto text = [](int number) {
        return "暂停与停止都要等第" + std::to_string(number) + "章读完再起作用。";
    };
    for (int number = 1; number <= 3; ++number) {
        site_.Serve(ChapterPath(number), scriptedPage(text(number)));
    }
    site_.Hold(ChapterPath(1));
    StepScript steps;
    steps.when([this] { return site_.Hits(ChapterPath(1)) == 1; },
               [this] {
                   expectRunControls(true);
                   click(controls().pauseButton);
                   EXPECT_EQ(controls().pauseButton->text(), "继续");
                   site_.ReleaseAll();
               });
    // The row under way finishes; the next waits for "继续".
    steps.when(
        [this] {
            return rowAt(0).status == RowStatus::kDone &&
                   mainWindow().downloadController()->waitingForContinue();
        },
        [this] {
            EXPECT_EQ(site_.Hits(ChapterPath(2)), 0);
            site_.Hold(ChapterPath(2));
            click(controls().pauseButton);
        });
    steps.when([this] { return site_.Hits(ChapterPath(2)) == 1; },
               [this] {
                   click(controls().stopButton);
                   site_.ReleaseAll();
               });
    BoxScript noReport;
    download();

    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(noReport.seen().empty());
    EXPECT_EQ(chapterFile(1), capturedFile(2, text(2)));
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 0);
    EXPECT_TRUE(rowAt(2).checked);
    EXPECT_EQ(rowAt(2).status, RowStatus::kWaiting);
    EXPECT_EQ(status(), Stopped(2));  // no report after a stop
    expectRunControls(false);
}

TEST_F(PageCaptureTest, ClosingTheWindowGivesUpAPageThatIsStillLoading) {
    fetchScriptedBook(2);
    site_.Hold(ChapterPath(1));
    StepScript steps;
    steps.when([this] { return site_.Hits(ChapterPath(1)) == 1; },
               [this] { mainWindow().windowHandle()->close(); });
    // Were the page waited for, its load limit would hold the program past the test's limit.
    EXPECT_EQ(downloadUntilTheProgramEnds(), 0);
    site_.ReleaseAll();

    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_EQ(site_.Hits(ChapterPath(1)), 1);
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 0);
    EXPECT_TRUE(rowAt(0).checked);
    EXPECT_EQ(chapterFile(0), "<missing>");
    window_.reset();
}

}  // namespace
}  // namespace lorvane
