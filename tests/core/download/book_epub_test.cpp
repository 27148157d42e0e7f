// The EPUB beside the text book: a whole book from a site on 127.0.0.1, and the rows it takes.
#include <gtest/gtest.h>

#include <string>

#include "core/book/book_files.h"
#include "core/book/book_merge.h"
#include "core/download/book_run.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/epub_reading.h"
#include "support/rule_test_support.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::Page;

std::string EntryText(const std::vector<testing::ZipEntry>& entries, const std::string& name) {
    for (const testing::ZipEntry& entry : entries) {
        if (entry.name == name) return entry.bytes;
    }
    return "<missing " + name + ">";
}

// Chapter pages as sites send them: indented paragraphs, entities, line-break tags, markup
// characters in the text, and one chapter with nothing between the markers.
const char* const kChapterBodies[] = {
    // One literal in two lines: the parentheses tell clang that the missing comma is meant.
    ("&nbsp;&nbsp;&nbsp;&nbsp;天色渐暗，山间雾起。<br /><br "
     "/>\n&nbsp;&nbsp;&nbsp;&nbsp;“走吧。”他说。<br />"),
    "<p>　　第一段 &amp; 第二段的 &lt;名字&gt;</p><p>　　]]> 与 ???? 之后</p>",
    "",
    "一行<br>两行<BR/>三行",
};

class BookEpubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string list = Gbk("<html><h1>风起<云涌></h1><p>作者：张&三</p>");
        for (int number = 1; number <= 4; ++number) {
            const std::string path = "/book/" + std::to_string(number) + ".html";
            list += "<dd><a href=\"" + std::to_string(number) + ".html\">" +
                    Gbk("第" + std::to_string(number) + "章 <开端>") + "</a></dd>";
            const std::string body = Gbk(kChapterBodies[number - 1]);
            site_.Serve(path, Page("<div id=\"content\">" + body + "</div>"));
        }
        site_.Serve("/book/", Page(list + "</html>"));

        EnsureRuleFile();
        ASSERT_EQ(AddRule(LoopbackSiteRule(site_.Root())), AddRuleResult::kAdded);
    }

    testing::TemporaryWorkDir dir_;
    testing::TestSite site_;
    WorkerPool pool_;
};

TEST_F(BookEpubTest, BookFromASiteGivesAValidEpubWithTheTextBooksChapters) {
    BookRunRequest request;
    request.listAddress = site_.Address("/book/");
    request.epub = true;
    const BookRunReport report = RunBook(pool_, request);
    ASSERT_EQ(report.status, BookRunStatus::kMerged);
    ASSERT_EQ(report.epub, EpubOutcome::kWritten);
    EXPECT_EQ(report.epubFile, EpubBookPath(Gbk("风起<云涌>"), Gbk("张&三")));
    EXPECT_EQ(report.epubFile, std::filesystem::path("风起<云涌>(张&三).epub"));

    const std::optional<std::string> findings = testing::EpubcheckFindings(report.epubFile);
    EXPECT_EQ(findings.value_or("epubcheck is not installed"), "");

    // Chapter k of the EPUB holds chapter file k, paragraph by paragraph.
    const std::vector<testing::ZipEntry> entries = testing::ReadZipEntries(report.epubFile);
    std::string book;
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        const std::string chapter =
            ReadWholeFile(ChapterFilePath(report.title, number - 1)).value();
        book += chapter + (number < 4 ? "\r\n\r\n" : "");
        const std::string document =
            EntryText(entries, "OEBPS/text/" + std::to_string(number) + ".xhtml");
        EXPECT_EQ(testing::ChapterTextOfDocument(document),
                  testing::ParagraphsOfChapterFile(chapter));
    }
    EXPECT_EQ(ReadWholeFile(report.bookFile).value(), book);
    // The download leaves "&amp;" as it is and makes "????" blanks; the EPUB shows the same.
    EXPECT_NE(EntryText(entries, "OEBPS/text/2.xhtml")
                  .find("<p>第一段 &amp;amp; 第二段的 &amp;lt;名字&amp;gt;</p>\n"
                        "<p>]]&gt; 与      之后</p>"),
              std::string::npos)
        << EntryText(entries, "OEBPS/text/2.xhtml");
}

TEST_F(BookEpubTest, NoEpubWithoutTheTextBookOrWhenNotAskedFor) {
    BookRunRequest request;
    request.listAddress = site_.Address("/book/");
    BookRunReport report = RunBook(pool_, request);
    ASSERT_EQ(report.status, BookRunStatus::kMerged);
    EXPECT_EQ(report.epub, EpubOutcome::kNotWritten);
    EXPECT_FALSE(std::filesystem::exists(report.epubFile));

    request.epub = true;
    request.merge = false;
    report = RunBook(pool_, request);
    EXPECT_EQ(report.epub, EpubOutcome::kNotWritten);
    EXPECT_FALSE(std::filesystem::exists(report.epubFile));
}

// A book written without the chapters that failed gets its EPUB too, of the same chapters.
TEST_F(BookEpubTest, APartialMergeWritesItsEpubToo) {
    site_.Serve("/book/2.html", testing::Reply{404, "gone", {}});
    BookRunRequest request;
    request.listAddress = site_.Address("/book/");
    request.mergePartial = true;
    request.epub = true;
    const BookRunReport report = RunBook(pool_, request);
    ASSERT_EQ(report.status, BookRunStatus::kChaptersFailed);
    ASSERT_TRUE(report.mergedPartially);
    ASSERT_EQ(report.epub, EpubOutcome::kWritten);
    const std::vector<testing::ZipEntry> entries = testing::ReadZipEntries(report.epubFile);
    EXPECT_NE(EntryText(entries, "OEBPS/text/3.xhtml").find("<h1>"), std::string::npos);
    EXPECT_EQ(EntryText(entries, "OEBPS/text/4.xhtml"), "<missing OEBPS/text/4.xhtml>");
}

TEST(WriteBookEpub, TakesTheRowsTheMergeTakes) {
    testing::TemporaryWorkDir dir;
    const std::string title = Gbk("书名");
    std::vector<ChapterRow> rows(3);
    const RowStatus statuses[] = {RowStatus::kDone, RowStatus::kFailed, RowStatus::kDone};
    for (int index = 0; index < 3; ++index) {
        rows[index].title = Gbk("第" + std::to_string(index + 1) + "章");
        rows[index].status = statuses[index];
    }
    std::filesystem::create_directory(BookFolderPath(title));
    ASSERT_TRUE(WriteFileAtomically(ChapterFilePath(title, 0), Gbk("第一章\r\n正文")));
    // Row 3 is saved, but its file has gone: it is still listed, under the row's title.
    ChapterTable table;
    table.SetRows(rows);
    ASSERT_TRUE(WriteBookEpub(table, PlainBookPaths(title, ""), title, ""));

    const std::vector<testing::ZipEntry> entries = testing::ReadZipEntries("书名().epub");
    const std::string nav = EntryText(entries, "OEBPS/nav.xhtml");
    EXPECT_NE(nav.find("<a href=\"text/1.xhtml\">第一章</a>"), std::string::npos) << nav;
    EXPECT_NE(nav.find("<a href=\"text/2.xhtml\">第3章</a>"), std::string::npos) << nav;
    EXPECT_EQ(nav.find("text/3.xhtml"), std::string::npos) << nav;

    table.Edit([](std::vector<ChapterRow>& all) {
        for (ChapterRow& row : all) row.status = RowStatus::kWaiting;
    });
    EXPECT_FALSE(WriteBookEpub(table, PlainBookPaths(title, ""), title, ""))
        << "nothing saved, nothing to read";
}

}  // namespace
}  // namespace lorvane
