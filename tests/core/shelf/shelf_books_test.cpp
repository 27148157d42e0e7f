/*
 * Tests ReadShelfBooks, which lists each book folder directly under a work folder from its chapter
 * index. It matches the index's list address against the download rules to find the book's site
 * and rule. Books it cannot update are still listed, with a problem and a reason text. WriteIndex
 * and IndexText build the index files through FormatBookIndex.
 */
#include "core/shelf/shelf_books.h"

#include <gtest/gtest.h>

#include "core/book/rename_journal.h"
#include "core/files/file_io.h"
#include "core/shelf/shelf_texts.h"
#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::TemporaryWorkDir;

// Two rules for one host on different ports, to show that a book takes the first rule of its site
// whatever the port.
const std::vector<DownloadRule> kRules = {LoopbackSiteRule("http://books.example", Gbk("书站")),
                                          LoopbackSiteRule("http://books.example:81", "second")};

void WriteIndex(const std::filesystem::path& folder, std::string_view text) {
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileAtomically(BookIndexPath(folder), text));
}

std::string IndexText(const std::string& listAddress, int chapters) {
    BookIndex index{{listAddress, Gbk("书名"), Gbk("作者")}, {}};
    for (int number = 1; number <= chapters; ++number) {
        // Chapters are numbered from 1, so the index lists 1 to chapters.
        index.chapters[number] = {"http://books.example/" + std::to_string(number), "t", 5};
    }
    return FormatBookIndex(index);
}

TEST(ReadShelfBooks, ListsEveryBookFolderFromItsIndex) {
    TemporaryWorkDir dir;
    // The host is in capitals and has port 8080, yet the site is the lower-case host, and the
    // first rule still matches.
    WriteIndex("b", IndexText("http://Books.example:8080/b/", 3));
    // No book: a folder without an index, a file, the index of a folder inside a book folder.
    std::filesystem::create_directory("a");
    ASSERT_TRUE(WriteFileAtomically("c", "x"));
    // An index one folder deeper is not a book: only the direct subfolders of the work folder are
    // looked at.
    WriteIndex("b/inner", IndexText("http://books.example/c/", 1));

    const std::vector<ShelfBook> books = ReadShelfBooks(".", kRules);
    ASSERT_EQ(books.size(), 1u);
    const ShelfBook& book = books[0];
    EXPECT_EQ(book.folder, "b");
    EXPECT_EQ(book.book, (BookIdentity{"http://Books.example:8080/b/", Gbk("书名"), Gbk("作者")}));
    EXPECT_EQ(book.site, "books.example");
    EXPECT_EQ(book.savedChapters, 3);
    EXPECT_EQ(book.lastChanged, std::filesystem::last_write_time(BookIndexPath("b")));
    EXPECT_EQ(book.ruleName, Gbk("书站"));  // the first rule of the site, whatever its port
    EXPECT_EQ(book.problem, ShelfProblem::kNone);
    EXPECT_TRUE(book.CanBeUpdated());
    EXPECT_FALSE(book.renamesPending);

    // Any rename journal file marks renames as pending, whatever it holds.
    ASSERT_TRUE(WriteFileAtomically(RenameJournalPath("b"), "x"));
    EXPECT_TRUE(ReadShelfBooks(".", kRules)[0].renamesPending);
    // A work folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(ReadShelfBooks("/nonexistent-folder", kRules).empty());
}

TEST(ReadShelfBooks, ListsBooksItCannotUpdateWithTheReason) {
    struct Case {
        const char* folder;
        std::string index;  // empty: the index is a folder, which cannot be read as a file
        ShelfProblem problem;
        const char* reason;
    };
    const std::string good = IndexText("http://books.example/b/", 2);
    const Case cases[] = {
        {"unreadable", "", ShelfProblem::kUnreadableIndex, "章节索引无法读取"},
        {"no-address", "# nothing\n1.txt\t5\ta\tb\n", ShelfProblem::kNotAnIndex, "没有目录网址"},
        {"binary", std::string("\x00\x01\xff", 3), ShelfProblem::kNotAnIndex, "没有目录网址"},
        {"edited", good + "1.txt\tfive\ta\tb\n", ShelfProblem::kStrangeLine, "第10行无法识别"},
        {"ftp", IndexText("ftp://books.example/b/", 0), ShelfProblem::kNoWebAddress, "不是网址"},
        {"other-site", IndexText("http://else.example/b/", 0), ShelfProblem::kNoRule,
         "没有这个网站（else.example）的下载规则"},
    };
    TemporaryWorkDir dir;
    for (const Case& c : cases) {
        if (c.index.empty()) {
            std::filesystem::create_directories(BookIndexPath(c.folder));
        } else {
            WriteIndex(c.folder, c.index);
        }
    }
    const std::vector<ShelfBook> books = ReadShelfBooks(".", kRules);
    // Every folder with an index file is listed, even when its book cannot be updated.
    ASSERT_EQ(books.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Books are found by folder, so the test does not depend on the order of the list.
        const auto book = std::find_if(books.begin(), books.end(),
                                       [&](const ShelfBook& b) { return b.folder == c.folder; });
        ASSERT_NE(book, books.end());
        EXPECT_EQ(book->problem, c.problem);
        EXPECT_FALSE(book->CanBeUpdated());
        EXPECT_NE(GbkToUtf8(ShelfProblemText(*book)).find(c.reason), std::string::npos)
            << GbkToUtf8(ShelfProblemText(*book));
        // Each problem also has a non-empty English text besides the GBK one.
        EXPECT_FALSE(ShelfProblemTextEnglish(*book).empty());
    }
}

}  // namespace
}  // namespace lorvane
