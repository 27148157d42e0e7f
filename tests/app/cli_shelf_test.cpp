// lorvane-cli over many books: several addresses and --from, --update-all --check and --update-all,
// as a reader meets them: books downloaded, then their sites add chapters at the end and in the
// middle, or refuse every request.
#include <gtest/gtest.h>

#include <map>

#include "app/cli_process.h"
#include "core/download/book_run.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"
#include "support/serial_book.h"
#include "support/shelf_scenario.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::CliProcess;
using testing::FilesUnder;
using testing::Ids;
using testing::Reply;
using testing::SerialBook;
using testing::ShelfSites;
using testing::ShelfSitesTest;

// Substring test used wherever stderr carries more lines than the test pins down. An empty `part`
// always matches, because find of an empty string returns 0.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Adds two helpers to the shelf fixture. Every run starts in workDir_.Path(), so a relative path
// given on the command line is resolved from that folder.
class CliShelfTest : public ShelfSitesTest {
  protected:
    CliProcess Run(std::vector<std::string> args) { return CliProcess(args, workDir_.Path()); }
    // What `--update-all --check` wrote, once it has exited with `status`: one line per book on
    // stdout, in the order of their folders.
    struct Said {
        std::string out;
        std::string err;
    };
    // Waits for the process to exit before reading either stream. It uses EXPECT rather than
    // ASSERT, so a wrong status still hands the caller the output to compare. Both callers expect
    // 1, because one book in each scenario cannot be checked.
    Said CheckAll(int status) {
        CliProcess check = Run({"--update-all", "--check"});
        EXPECT_EQ(check.Wait(), status);
        return {check.Stdout(), check.Stderr()};
    }
};

TEST_F(CliShelfTest, UpdateAllChecksThenFetchesExactlyTheNewChaptersAndNamesTheRefusedBook) {
    std::vector<std::string> addresses;
    // Each of the four books gets chapters 1 to 10. The addresses are collected in the same order,
    // which fixes the order the download names them in.
    for (SerialBook* book : {&atEnd_, &inMiddle_, &unchanged_, &refused_}) {
        book->Publish(Ids(1, 10));
        addresses.push_back(book->ListAddress());
    }
    // One run takes all four addresses and exits 0, because every site still answers at this
    // point. Stdout names the merged files in argument order, and stderr numbers each book by its
    // position, so the refused book is "Book 4 of 4".
    CliProcess download = Run(addresses);
    ASSERT_EQ(download.Wait(), 0) << download.Stderr();
    EXPECT_EQ(download.Stdout(), "甲书(甲).txt\n乙书(乙).txt\n丙书(丙).txt\n丁书(丁).txt\n");
    EXPECT_TRUE(Has(download.Stderr(), "Book 4 of 4: " + refused_.ListAddress()));

    // Per the assertions below, the change gives the at-end book 3 new chapters and the in-middle
    // book 2, leaves the third unchanged, and makes the fourth's list answer 403. `before`
    // snapshots every file so the check can be shown to write nothing.
    sites_.ChangeTheSites();
    const auto before = FilesUnder(workDir_.Path());

    // The lines come in folder order (丁, 丙, 乙, 甲), not in the download's order. The exit status is
    // 1 because one of the four books could not be checked.
    const Said check = CheckAll(1);
    EXPECT_EQ(check.out,
              "丁书 by 丁: its chapter list answered with HTTP status 403\n"
              "丙书 by 丙: up to date\n"
              "乙书 by 乙: 2 new chapters\n"
              "甲书 by 甲: 3 new chapters\n");
    EXPECT_TRUE(Has(check.err, "1 of 4 books could not be checked")) << check.err;
    EXPECT_EQ(FilesUnder(workDir_.Path()), before);
    // A check reads only lists: two list pages on the first site and one on the second. No chapter
    // page is requested.
    EXPECT_EQ(first_.TotalHits(), 2);  // the two list pages, no chapter
    EXPECT_EQ(second_.TotalHits(), 1);

    CliProcess update = Run({"--update-all"});
    // The update still exits 1, since the refused book is not whole. Stdout names only the two
    // books that were rewritten.
    EXPECT_EQ(update.Wait(), 1);
    const std::string said = update.Stderr();
    EXPECT_TRUE(Has(said, "Updating 乙书 by 乙: 2 new chapters to download")) << said;
    EXPECT_TRUE(Has(said, "甲书 by 甲: 3 new chapters saved\n")) << said;
    EXPECT_TRUE(Has(said, "丙书 by 丙: up to date\n")) << said;
    EXPECT_TRUE(
        Has(said, "lorvane-cli: 丁书 by 丁: its chapter list answered with HTTP status 403\n"))
        << said;
    EXPECT_TRUE(Has(said, "1 of 4 books is not whole, named above with the reason")) << said;
    EXPECT_EQ(update.Stdout(), "乙书(乙).txt\n甲书(甲).txt\n");
    // Chapters 1 to 10 were saved by the first download and are not fetched again. Each later id
    // is fetched exactly once.
    for (int id : ShelfSites::kAtEndLater)
        EXPECT_EQ(first_.Hits(atEnd_.ChapterPath(id)), id > 10 ? 1 : 0);
    // The two chapters inserted in the middle are the ids above 100. Each is fetched once, and the
    // chapters already saved are not fetched at all.
    for (int id : ShelfSites::kInMiddleLater)
        EXPECT_EQ(first_.Hits(inMiddle_.ChapterPath(id)), id > 100 ? 1 : 0);
    // One list request from the check and one from the update, so the second site sees two in
    // total.
    EXPECT_EQ(second_.TotalHits(), 2);  // its list, twice
    // The refused book is as it was; the others are what a first download of their lists gives.
    const auto after = FilesUnder(workDir_.Path());
    // Path matching on the title catches both the book's folder contents and its merged .txt file.
    for (const auto& [path, bytes] : before) {
        if (Has(path.string(), "丁书") || Has(path.string(), "丙书")) {
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    const std::string atEndBook = after.at(workDir_.Path() / "甲书(甲).txt");
    const std::string inMiddleBook = after.at(workDir_.Path() / "乙书(乙).txt");
    // Byte equality with a fresh download shows that the middle insertions end up in list order,
    // not appended.
    EXPECT_EQ(atEndBook, sites_.FreshBook(atEnd_));
    EXPECT_EQ(inMiddleBook, sites_.FreshBook(inMiddle_));

    // Once the site answers again, everything is whole.
    refusing_.RefuseAfter(-1, {});
    // One more chapter gives the fourth book something to fetch. With -q stderr stays empty, and
    // stdout names only the book that changed.
    refused_.Publish(Ids(1, 11));
    CliProcess again = Run({"-q", "--update-all"});
    EXPECT_EQ(again.Wait(), 0) << again.Stderr();
    EXPECT_EQ(again.Stderr(), "");
    EXPECT_EQ(again.Stdout(), "丁书(丁).txt\n");
}

TEST_F(CliShelfTest, SeveralAddressesAndAnAddressFileGoOnPastABookThatFails) {
    atEnd_.Publish(Ids(1, 3));
    unchanged_.Publish(Ids(1, 2));
    // This address serves a 404, so its book fails while the others continue.
    const std::string missing = first_.Address("/missing/index.html");
    first_.Serve("/missing/index.html", Reply{404, "no such book", {}});
    // The file tests every kind of line the reader must cope with: a comment line, a blank line,
    // padding spaces and a CRLF ending. The atEnd address is still read despite all of them.
    ASSERT_TRUE(
        WriteFileAtomically(workDir_.Root() / "books.txt",
                            "# my books\n\n  " + atEnd_.ListAddress() + "  \r\n" + missing + "\n"));
    // The file is named from the folder the command starts in.
    CliProcess cli =
        CliProcess({"--from", "../books.txt", unchanged_.ListAddress()}, workDir_.Path());
    // Exit 1: one book failed, and the other two were still downloaded.
    EXPECT_EQ(cli.Wait(), 1);
    // The book counted "3 of 3" is the file's last line. So the address given as an argument runs
    // first, and the file's lines follow in order.
    EXPECT_EQ(cli.Stdout(), "丙书(丙).txt\n甲书(甲).txt\n");
    const std::string said = cli.Stderr();
    EXPECT_TRUE(Has(said, "Book 3 of 3: " + missing)) << said;
    EXPECT_TRUE(Has(said, "answered with HTTP status 404")) << said;
    EXPECT_TRUE(Has(said, "2 of 3 books are whole.\nlorvane-cli: not whole: '" + missing + "'"))
        << said;

    struct Case {
        std::string lines;
        const char* message;
    };
    // A bad address file is a usage error and exits 2. Line numbers count every line from 1,
    // including the valid first one.
    const Case cases[] = {
        {"# nothing\n\n", "lists no address"},
        {atEnd_.ListAddress() + "\nftp://x/\n", "line 2: 'ftp://x/' is not a web address"},
    };
    for (const Case& c : cases) {
        // Each case overwrites books.txt, so cases do not depend on one another.
        ASSERT_TRUE(WriteFileAtomically(workDir_.Root() / "books.txt", c.lines));
        CliProcess bad = CliProcess({"--from", "../books.txt"}, workDir_.Path());
        EXPECT_EQ(bad.Wait(), 2) << c.message;
        EXPECT_TRUE(Has(bad.Stderr(), c.message)) << bad.Stderr();
    }
}

TEST_F(CliShelfTest, BooksTheShelfLeavesAloneAreNamedWithTheirReason) {
    std::filesystem::create_directory(workDir_.Path() / "damaged");
    // An index holding only "garbage" cannot be parsed, so this folder must be reported, not
    // repaired.
    ASSERT_TRUE(WriteFileAtomically(BookIndexPath(workDir_.Path() / "damaged"), "garbage"));
    std::filesystem::create_directory(workDir_.Path() / "elsewhere");
    // This index names a site that no rule covers.
    ASSERT_TRUE(
        WriteBookIndex(workDir_.Path() / "elsewhere", {{"http://else.example/1/", "t", "a"}, {}}));
    // The damaged folder is named by its folder because no title could be read. The other is named
    // by its index's title and author, with the command that would add a rule.
    EXPECT_EQ(CheckAll(1).out,
              "'damaged': its index '章节索引.txt' is damaged (no chapter-list address); left "
              "alone\n"
              "t by a: no rule for its site 'else.example'; 'lorvane-cli --new-rule "
              "http://else.example/1/' can make one\n");
    // The damaged folder still holds only its one file: the check touched nothing in it.
    EXPECT_EQ(FilesUnder(workDir_.Path() / "damaged").size(), 1u);

    std::filesystem::remove_all(workDir_.Path() / "damaged");
    std::filesystem::remove_all(workDir_.Path() / "elsewhere");
    // With no book folders left, --update-all has nothing to do and exits 0.
    CliProcess empty = Run({"--update-all"});
    EXPECT_EQ(empty.Wait(), 0);
    EXPECT_TRUE(Has(empty.Stderr(), "No books in the work folder yet")) << empty.Stderr();
}

}  // namespace
}  // namespace lorvane
