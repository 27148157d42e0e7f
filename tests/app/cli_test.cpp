/*
 * Tests run the lorvane-cli binary as a child process against a local TestSite serving a
 * five-chapter book. Before each test the fixture serves the book. Most tests then write a rule
 * file holding the default rules plus one for the test site, run the CLI from a fresh temporary
 * work folder, and check four things: exit status, stdout, stderr, and the files and per-path hit
 * counts the run left behind. The statuses seen are 0 for success, 1 for a book left incomplete or
 * interrupted, 2 for usage errors, 3 for an unreadable rule file, 4 for no usable rule, and 5 for
 * a chapter list that could not be used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_process.h"
#include "app/version.h"
#include "core/chapters/chapter_list_fetch.h"
#include "core/download/chapter_checks.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/gzip_bytes.h"
#include "support/rule_test_support.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::CliProcess;
using testing::Page;
using testing::Reply;
using testing::TemporaryWorkDir;
using testing::TestSite;

// SetUp and Book() both rely on this count, so changing it changes every expected merged book.
constexpr int kChapters = 5;
// Chapter links in the list are relative ("3.html"), so they resolve beside this path, to
// /book/3.html.
const std::string kListPath = "/book/index.html";

// ChapterPath(3) gives "/book/3.html".
std::string ChapterPath(int number) {
    return "/book/" + std::to_string(number) + ".html";
}

// Expected contents of a saved chapter file: the link text from the list as a heading, CRLF, then
// the page's content text. For number 2 that is 第2章, CRLF, then 正文2.
std::string ChapterText(int number) {
    return Gbk("第") + std::to_string(number) + Gbk("章\r\n正文") + std::to_string(number);
}

class CliTest : public ::testing::Test {
  protected:
    // Serves the book before each test, so the site is ready before any run.
    void SetUp() override { ServeBook(kChapters); }

    // The book's list of `chapters` chapters and each chapter's page.
    void ServeBook(int chapters) {
        std::string list = Gbk("<html><h1> 书名 </h1><p>作者：某 人</p><dl>");
        for (int number = 1; number <= chapters; ++number) {
            list += "<dd><a href=\"" + std::to_string(number) + ".html\">" + Gbk("第") +
                    std::to_string(number) + Gbk("章") + "</a></dd>";
            ServeChapter(number);
        }
        site_.Serve(kListPath, Page(list + "</dl></html>"));
    }

    // Re-serving a path also restarts its hit count, as SecondRunDownloadsOnlyTheMissingChapters
    // shows: chapter 2 goes from 3 hits to 1.
    void ServeChapter(int number) {
        site_.Serve(ChapterPath(number),
                    Page("<div id=\"content\">" + Gbk("正文") + std::to_string(number) + "</div>"));
    }

    // The default rules plus one for the test site, in the working directory's rule file.
    void WriteRuleFile() {
        EnsureRuleFile();
        ASSERT_EQ(AddRule(LoopbackSiteRule(site_.Root())), AddRuleResult::kAdded);
    }

    CliProcess Run(std::vector<std::string> args) { return CliProcess(args, workDir_.Path()); }
    // Run as a user whose home folder is `home`.
    CliProcess RunAt(const std::filesystem::path& home, std::vector<std::string> args) {
        return CliProcess(args, workDir_.Path(), false, {"HOME=" + home.string()});
    }

    // Chapters are joined by a blank CRLF line, with none after the last. Five chapters give four
    // separators.
    static std::string Book() {
        std::string book;
        for (int number = 1; number <= kChapters; ++number) {
            book += ChapterText(number) + (number < kChapters ? "\r\n\r\n" : "");
        }
        return book;
    }

    // A missing file reads as "<missing>", so a comparison fails with a readable value instead of
    // an empty one.
    static std::string ReadFile(const std::filesystem::path& path) {
        return ReadWholeFile(path).value_or("<missing>");
    }

    TemporaryWorkDir workDir_;
    TestSite site_;
};

TEST_F(CliTest, UsageErrorsExitWith2) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Port 1 is never contacted: each case is refused before any fetch.
    const std::string address = "http://127.0.0.1:1/";
    const Case cases[] = {
        {{}, "lorvane-cli: no chapter-list address"},
        {{"--bogus", address}, "lorvane-cli: unrecognized option '--bogus'"},
        {{"-x", address}, "lorvane-cli: invalid option -- 'x'"},
        {{"--ru", "x", address}, "lorvane-cli: option '--ru' is ambiguous"},
        {{"--rule"}, "lorvane-cli: option '--rule' requires an argument"},
        {{address, "-j"}, "lorvane-cli: option requires an argument -- 'j'"},
        {{"--quiet=yes", address}, "lorvane-cli: option '--quiet' doesn't allow an argument"},
        {{"--check", address}, "lorvane-cli: --check goes with --update-all"},
        {{"--update-all", address}, "lorvane-cli: --update-all takes no address"},
        {{"--update-all", "--rule", "x"}, "lorvane-cli: --rule does not go with --update-all"},
        {{address, "--from", "missing.txt"}, "cannot read the address file 'missing.txt'"},
        {{"--rules", "missing.xml", address}, "lorvane-cli: rule file 'missing.xml' not found"},
        {{"--rules", ".", address}, "lorvane-cli: rule file '.' is a folder, not a rule file"},
        // Every spelling of a value reaches the option.
        {{"--jobs", "0", address}, "--jobs needs a number of at least 1, not '0'"},
        {{"--jobs=x", address}, "not 'x'"},
        {{"-j4x", address}, "not '4x'"},
        {{"-qj", "", address}, "not ''"},
        {{address, "-qj-1"}, "not '-1'"},
        {{"--per-site=0", address}, "--per-site needs a number of at least 1, not '0'"},
        {{"--stall-pause", "1s", address}, "--stall-pause needs a number of seconds"},
        // Only web pages are fetched: another scheme is refused before any lookup.
        {{"ftp://127.0.0.1:1/book/"}, "'ftp://127.0.0.1:1/book/' is not a web address"},
        {{"--rule", "x", "file:///etc/"}, "'file:///etc/' is not a web address"},
    };
    // Every case must exit 2, name its problem, point to --help and print nothing on stdout.
    for (const Case& c : cases) {
        CliProcess cli = Run(c.args);
        EXPECT_EQ(cli.Wait(), 2) << c.message;
        EXPECT_NE(cli.Stderr().find(c.message), std::string::npos) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find("Try 'lorvane-cli --help'"), std::string::npos) << c.message;
        EXPECT_EQ(cli.Stdout(), "") << c.message;
    }
    // Usage errors write nothing, not even the default rule file.
    EXPECT_TRUE(std::filesystem::is_empty(workDir_.Path()));
}

TEST_F(CliTest, HelpAndVersion) {
    CliProcess help = Run({"-h"});
    EXPECT_EQ(help.Wait(), 0);
    const std::string usage = help.Stdout();
    // rfind at position 0 tests that the text starts with the prefix.
    EXPECT_EQ(usage.rfind("Usage: lorvane-cli", 0), 0u);
    for (const char* line : {"  -j, --jobs=N ", "      --workdir=DIR ", "      --version ",
                             "      --import-rules=FILE ", "      --export-rules=FILE "}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    }
    // It fits a terminal of 80 columns, where a Chinese character takes two.
    std::istringstream lines(usage);
    // Counts terminal columns in UTF-8. Continuation bytes (10xxxxxx) are skipped. A lead byte of
    // 0xE0 or above starts a three- or four-byte character, counted as 2 columns. ASCII and
    // two-byte leads count 1. So a Chinese character of three bytes adds 2.
    for (std::string line; std::getline(lines, line);) {
        size_t columns = 0;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80) columns += byte >= 0xE0 ? 2 : 1;
        }
        // Strictly under 80, so each line fits in 79 columns.
        EXPECT_LT(columns, 80u) << line;
    }
    // -q does not silence --version.
    CliProcess version = Run({"-q", "--version"});
    EXPECT_EQ(version.Wait(), 0);
    EXPECT_EQ(version.Stdout().rfind(std::string("lorvane-cli (Lorvane) ") + kVersion + "\n", 0),
              0u)
        << version.Stdout();
    EXPECT_TRUE(std::filesystem::is_empty(workDir_.Path()));
}

TEST_F(CliTest, UnknownSiteWritesTheDefaultRulesAndExitsWith4) {
    CliProcess cli = Run({site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 4);
    EXPECT_NE(cli.Stderr().find("no rule for the site '127.0.0.1'"), std::string::npos);
    EXPECT_EQ(ListRuleNames().size(), 20u);
    EXPECT_EQ(site_.TotalHits(), 0);
}

TEST_F(CliTest, ListPageWithoutABookOrChaptersExitsWith5) {
    WriteRuleFile();
    // Each way the list page can fail must exit 5 and leave neither the book folder nor a merged
    // file. 书名().txt covers a name built with an empty author.
    const std::pair<Reply, const char*> cases[] = {
        {Page("<html>nothing here</html>"), "no book found"},
        {Page(Gbk("<html><h1>书名</h1></html>")), "found no chapter"},
        {Reply{404, Gbk("<html><h1>书名</h1></html>"), {}}, "answered with HTTP status 404"},
        {Reply{503, "busy", {}}, "answered with HTTP status 503"},
        {Reply{200,
               testing::GzipWithFill(Gbk("<h1>书名</h1>"), kMaxListBytes),
               {{"Content-Encoding", "gzip"}}},
         "is larger than 32 MiB: too long to be read whole, and a list cut short would leave "
         "chapters out"},
    };
    for (const auto& [page, message] : cases) {
        site_.Serve(kListPath, page);
        CliProcess cli = Run({site_.Address(kListPath)});
        EXPECT_EQ(cli.Wait(), 5) << message;
        EXPECT_NE(cli.Stderr().find(message), std::string::npos) << cli.Stderr();
        EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名"));
        EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名().txt"));
    }
    // A page that gives no answer says why.
    site_.Serve(kListPath, testing::Redirect(kListPath));
    for (const auto& [address, why] :
         {std::pair{site_.Address(kListPath), "too many redirects"},
          std::pair{std::string("http://127.0.0.1:1/"), "connection refused"}}) {
        // --rule picks a rule by name, so the port-1 address, which no rule's site matches, is
        // still fetched.
        CliProcess cli = Run({"--rule", "本地", address});
        EXPECT_EQ(cli.Wait(), 5) << why;
        EXPECT_NE(cli.Stderr().find("could not be fetched: " + std::string(why)), std::string::npos)
            << cli.Stderr();
    }
}

TEST_F(CliTest, DownloadsAndMergesTheBook) {
    WriteRuleFile();
    CliProcess cli = Run({site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    // The merged file is named title(author), with the author's inner space dropped.
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
    EXPECT_EQ(cli.Stdout(), "书名(某人).txt\n");
    EXPECT_NE(cli.Stderr().find("Book: 书名 by 某人, 5 chapters"), std::string::npos)
        << cli.Stderr();
    // Stderr is a pipe here, so no carriage-return progress bar is drawn.
    EXPECT_EQ(cli.Stderr().find('\r'), std::string::npos);  // no progress bar off a terminal
    for (int number = 1; number <= kChapters; ++number) {
        EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / (std::to_string(number) + ".txt")),
                  ChapterText(number));
        EXPECT_EQ(site_.Hits(ChapterPath(number)), 1);
    }
}

TEST_F(CliTest, EpubIsWrittenBesideTheBook) {
    WriteRuleFile();
    CliProcess cli = Run({"--epub", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(cli.Stdout(), "书名(某人).txt\n书名(某人).epub\n");
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
    // In a ZIP the first entry's name starts at byte 30. An EPUB's first entry is the stored
    // "mimetype" file, so "mimetype" (8 bytes) plus "application/epub+zip" (20 bytes) fill bytes
    // 30 to 57.
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).epub").substr(30, 28),
              "mimetypeapplication/epub+zip");
}

TEST_F(CliTest, SecondRunDownloadsOnlyTheMissingChapters) {
    WriteRuleFile();
    site_.Serve(ChapterPath(2), Reply{404, "gone", {}});
    site_.Serve(ChapterPath(4), Reply{500, "broken", {}});
    CliProcess first = Run({site_.Address(kListPath)});
    // Two chapters fail, so the run exits 1 and writes no merged book. The saved chapters stay on
    // disk.
    EXPECT_EQ(first.Wait(), 1);
    EXPECT_NE(first.Stderr().find("2 chapters failed; 3 of 5 are saved"), std::string::npos)
        << first.Stderr();
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名(某人).txt"));
    for (int number : {1, 3, 5}) {
        EXPECT_TRUE(
            std::filesystem::exists(workDir_.Path() / "书名" / (std::to_string(number) + ".txt")));
    }
    // Chapter 2 was requested three times, so a failing chapter gets three attempts.
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 3);

    ServeChapter(2);
    ServeChapter(4);
    // Chapter 1 keeps its count across the second run, showing that a saved chapter is not fetched
    // again.
    const int earlierHits = site_.Hits(ChapterPath(1));
    CliProcess second = Run({site_.Address(kListPath)});
    ASSERT_EQ(second.Wait(), 0) << second.Stderr();
    EXPECT_NE(second.Stderr().find("(3 saved earlier)"), std::string::npos) << second.Stderr();
    EXPECT_EQ(site_.Hits(ChapterPath(1)), earlierHits);
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 1);
    // Re-serving restarted these two counts, so 1 means one fetch in the second run.
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 1);
    EXPECT_EQ(site_.Hits(ChapterPath(4)), 1);
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
}

TEST_F(CliTest, InterruptStopsTheTransfersKeepsSavedChaptersAndExitsWith1) {
    WriteRuleFile();
    site_.Hold(ChapterPath(2));
    // With one job, chapters go one at a time: chapter 1 is saved, 2 is held, and 3 is never asked
    // for.
    CliProcess cli = Run({"--jobs", "1", site_.Address(kListPath)});
    // Waits until the held request has arrived, so the signal lands while chapter 2 is in
    // transfer.
    ASSERT_TRUE(site_.WaitForHits(ChapterPath(2), 1));
    // The site never answers: only the interrupt can end the chapter's transfer.
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(cli.Stderr().find("stopped with 1 of 5 chapters saved"), std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / "1.txt"), ChapterText(1));
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名" / "2.txt"));
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 1);
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 0);
}

TEST_F(CliTest, InterruptDuringTheChapterListFetchStopsBeforeAnyChapter) {
    WriteRuleFile();
    site_.Hold(kListPath);
    CliProcess cli = Run({site_.Address(kListPath)});
    ASSERT_TRUE(site_.WaitForHits(kListPath, 1));
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(
        cli.Stderr().find("stopped while fetching the chapter list; nothing was downloaded\n"),
        std::string::npos)
        << cli.Stderr();
    // No "0 of 0" summary appears: stopping before the list gives no chapter count.
    EXPECT_EQ(cli.Stderr().find("0 of 0"), std::string::npos) << cli.Stderr();
    EXPECT_EQ(site_.TotalHits(), 1);
}

// The chapters that failed are named with why their last attempt failed; --merge-partial writes
// the book from the others, and its EPUB.
TEST_F(CliTest, FailedChaptersAreListedWithTheirReasonsAndMergePartialWritesTheRest) {
    WriteRuleFile();
    // A dropped connection is a fourth kind of failure, beside two status codes and an empty page.
    Reply dropped;
    dropped.fault = Reply::Fault::kDrop;
    site_.Serve(ChapterPath(2), Reply{404, "gone", {}});
    site_.Serve(ChapterPath(3), Reply{500, "broken", {}});
    site_.Serve(ChapterPath(4), dropped);
    site_.Serve(ChapterPath(5), Page(""));
    CliProcess cli = Run({"--merge-partial", "--epub", site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 1);
    // Each failed row shows its number, its link text, its link and the reason its last attempt
    // failed.
    for (const char* line :
         {"  2  第2章  2.html  (HTTP status 404)\n", "  3  第3章  3.html  (HTTP status 500)\n",
          "  4  第4章  4.html  (connection error)\n", "  5  第5章  5.html  (empty page)\n"}) {
        EXPECT_NE(cli.Stderr().find(line), std::string::npos) << line << cli.Stderr();
    }
    EXPECT_NE(cli.Stderr().find("written without the 4 chapters not saved"), std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(cli.Stdout(), "书名(某人).txt\n书名(某人).epub\n");
    // The separator follows every chapter but the one of the list's last row.
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), ChapterText(1) + "\r\n\r\n");
}

// --update downloads only the chapters the site has added and says how many they were.
TEST_F(CliTest, UpdateFetchesOnlyTheNewChaptersAndSaysHowMany) {
    WriteRuleFile();
    ASSERT_EQ(Run({site_.Address(kListPath)}).Wait(), 0);
    // The site now lists 7 chapters, two more than were saved.
    ServeBook(kChapters + 2);
    const int hitsBefore = site_.TotalHits();

    CliProcess update = Run({"--update", site_.Address(kListPath)});
    ASSERT_EQ(update.Wait(), 0) << update.Stderr();
    EXPECT_NE(update.Stderr().find("2 new chapters (5 saved before)."), std::string::npos)
        << update.Stderr();
    // The five saved chapters are not requested again.
    EXPECT_EQ(site_.TotalHits() - hitsBefore, 3);  // the list and the two new chapters
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"),
              Book() + "\r\n\r\n" + ChapterText(6) + "\r\n\r\n" + ChapterText(7));

    // A second update finds the list unchanged.
    CliProcess again = Run({"--update", site_.Address(kListPath)});
    ASSERT_EQ(again.Wait(), 0) << again.Stderr();
    EXPECT_NE(again.Stderr().find("No new chapters (7 saved before)."), std::string::npos)
        << again.Stderr();
}

// --per-site bounds the requests the site has at once.
// An update says what it moved into '已移除章节', and why: a chapter the list no longer has, and a
// file the index does not vouch for (a chapter file edited since) where a saved chapter goes.
TEST_F(CliTest, UpdateSaysWhatItSetAsideAndWhy) {
    WriteRuleFile();
    ASSERT_EQ(Run({site_.Address(kListPath)}).Wait(), 0);
    // Editing chapter 2's file makes its contents differ from what the index recorded.
    const std::filesystem::path second = workDir_.Path() / "书名" / "2.txt";
    ASSERT_TRUE(WriteFileAtomically(second, ReadFile(second) + "edited"));
    std::string list = Gbk("<html><h1>书名</h1><p>作者：某人</p><dl>");
    // New order: chapter 2, then 1, 3, 4, and chapter 5 dropped. Chapter 1 moves from 1.txt to row
    // 2's file, which is one rename. The edited 2.txt is in that place and is set aside, which is
    // the unvouched file. 5.txt is set aside as no longer listed. Chapter 2 must then be fetched
    // again, which is the 1 new chapter, and chapters 1, 3 and 4 count as saved before.
    for (int number : {2, 1, 3, 4}) {
        list += "<dd><a href=\"" + std::to_string(number) + ".html\">" + Gbk("第") +
                std::to_string(number) + Gbk("章") + "</a></dd>";
    }
    site_.Serve(kListPath, Page(list + "</dl></html>"));

    CliProcess update = Run({"--update", site_.Address(kListPath)});
    ASSERT_EQ(update.Wait(), 0) << update.Stderr();
    EXPECT_NE(update.Stderr().find("1 new chapter (3 saved before, 1 file renamed to its new row; "
                                   "moved into '已移除章节': 1 file of a chapter no longer listed "
                                   "and 1 file the index did not vouch for)."),
              std::string::npos)
        << update.Stderr();
}

// Counts of one read in the singular.
TEST_F(CliTest, CountsOfOneAreSaidInTheSingular) {
    WriteRuleFile();
    site_.Serve(ChapterPath(3), Reply{404, "gone", {}});
    // Exactly one chapter fails, so every count in the messages is 1.
    CliProcess cli = Run({"--merge-partial", site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 1);
    for (const char* text : {"1 chapter failed; 4 of 5 are saved", "The chapter that failed:\n",
                             "written without the 1 chapter not saved"}) {
        EXPECT_NE(cli.Stderr().find(text), std::string::npos) << text << "\n" << cli.Stderr();
    }
}

// A book folder that cannot be put in order for the new list says what is wrong with it, and
// nothing is downloaded into it.
TEST_F(CliTest, AFolderThatCannotBePreparedSaysWhatIsWrongWithIt) {
    WriteRuleFile();
    // A first full download creates the folder, its index and its files, for the harms to work on.
    ASSERT_EQ(Run({site_.Address(kListPath)}).Wait(), 0);
    const std::filesystem::path folder = workDir_.Path() / "书名";
    const std::filesystem::path journal = folder / "章节改名记录.txt";
    struct Case {
        std::function<void()> harm;
        const char* reason;
    };
    // Each lambda damages the folder in one way. An ASSERT inside a lambda returns only from the
    // lambda.
    const Case cases[] = {
        {[&] { std::filesystem::create_directory(journal); },
         "its rename journal '书名/章节改名记录.txt' cannot be read (Is a directory)"},
        {[&] { ASSERT_TRUE(WriteFileAtomically(journal, "garbage")); },
         "its rename journal '书名/章节改名记录.txt' is damaged"},
        {[&] { ASSERT_TRUE(WriteFileAtomically(journal, "阶段\t1\n移动\t../x.txt\t1.txt\n")); },
         "its rename journal names '../x.txt', outside the book folder; nothing was renamed"},
        // One chapter fewer: its file is to be set aside, and the new index written beside the
        // old one first.
        {[&] {
             // Dropping a chapter makes the next run set a file aside, which needs the new index
             // written to the .new path first. The directory there blocks that write.
             ServeBook(kChapters - 1);
             std::filesystem::create_directory(folder / "章节索引.txt.new");
         },
         "its index '书名/章节索引.txt.new' cannot be written (Is a directory)"},
    };
    for (const Case& c : cases) {
        c.harm();
        const int hitsBefore = site_.TotalHits();
        CliProcess cli = Run({site_.Address(kListPath)});
        EXPECT_EQ(cli.Wait(), 1) << c.reason;
        const std::string said = cli.Stderr();
        EXPECT_NE(said.find("the book folder '书名' is not ready for the chapter list: " +
                            std::string(c.reason)),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("chapters failed"), std::string::npos) << said;
        // The run stops after the list: no chapter is fetched into a folder it cannot prepare.
        EXPECT_EQ(site_.TotalHits() - hitsBefore, 1);  // the list alone
        // Clearing both paths lets the next case start from an undamaged folder. ServeBook(4) is
        // left in place, since it is the last case.
        std::filesystem::remove_all(journal);
        std::filesystem::remove_all(folder / "章节索引.txt.new");
    }
}

TEST_F(CliTest, PerSiteBoundsTheRequestsInFlight) {
    WriteRuleFile();
    for (int number = 1; number <= kChapters; ++number) {
        Reply slow = Page("<div id=\"content\">" + Gbk("正文") + std::to_string(number) + "</div>");
        // With 100 ms per chapter, a run without the limit would have more than two requests in
        // flight at once.
        slow.delay = std::chrono::milliseconds(100);  // long enough for the requests to overlap
        site_.Serve(ChapterPath(number), slow);
    }
    CliProcess cli = Run({"--per-site", "2", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    // The site records how many requests were open as each one arrived. The highest must not
    // exceed 2.
    const std::vector<int> inFlight = site_.InFlightAtArrivals();
    EXPECT_LE(*std::max_element(inFlight.begin(), inFlight.end()), 2);
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
}

// A site that refuses everything: the run pauses after ten failures in a row, tries again after
// pauses that double, and gives up before they pass twenty times the first, keeping what it saved.
TEST_F(CliTest, GivesUpWhenTheSiteKeepsRefusing) {
    WriteRuleFile();
    ServeBook(15);
    // The first 3 requests are answered (the list and chapters 1 and 2); every later one gets a
    // 500.
    site_.RefuseAfter(3, Reply{500, "down", {}});  // the list and two chapters

    // With one job the failures come strictly in a row. With a base pause of 1 s, the pauses run
    // 1, 2, 4 and 8 s, totalling 15. A fifth pause of 16 s would bring the total to 31, past
    // twenty times the first, so the run gives up after four.
    CliProcess cli = Run({"--jobs", "1", "--stall-pause", "1", site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 1);
    const std::string said = cli.Stderr();
    EXPECT_NE(said.find("10 chapters failed in a row (the last: HTTP status 500); the site may "
                        "be refusing for a while. Trying again in 1 s."),
              std::string::npos)
        << said;
    for (const char* pause : {"in 2 s.", "in 4 s.", "in 8 s."}) {
        EXPECT_NE(said.find(pause), std::string::npos) << pause << said;
    }
    EXPECT_EQ(said.find("in 16 s."), std::string::npos) << said;
    EXPECT_NE(said.find("the site kept refusing after 4 pauses; gave up."), std::string::npos)
        << said;
    // The count of failed chapters is left open; only the 2 saved chapters are fixed.
    EXPECT_NE(said.find(" chapters failed; 2 of 15 are saved"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / "2.txt"), ChapterText(2));
}

// What a page says reaches the terminal without its control characters; jobs beyond the most
// there is are cut down, said once; --verbose shows every fetch.
TEST_F(CliTest, PageTextsReachTheTerminalWithoutControlCharacters) {
    WriteRuleFile();
    // The title carries an escape sequence and a carriage return, and the author carries a bell.
    // Each control character reaches stderr as '?'.
    site_.Serve(kListPath, Page(Gbk("<h1>书\x1b[2J名\r改</h1><p>作者：某\x07人</p>"
                                    "<dd><a href=\"1.html\">第1章</a></dd>")));
    // -j 64 asks for more jobs than allowed and is cut to 20. -v adds a log line for each fetch.
    CliProcess cli = Run({"-v", "-j", "64", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    const std::string said = cli.Stderr();
    EXPECT_NE(said.find("Book: 书?[2J名?改 by 某?人, 1 chapter\n"), std::string::npos) << said;
    EXPECT_NE(said.find("', 1 chapter\n"), std::string::npos) << said;  // and in the log
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    EXPECT_EQ(said.find('\a'), std::string::npos);
    EXPECT_NE(said.find("Downloading 20 chapters at once, the most there is."), std::string::npos);
    EXPECT_NE(said.find("fetch: " + site_.Address(ChapterPath(1)) + ": 200, "), std::string::npos)
        << said;
}

// A phrase file past its cap is read up to it, and the run says so.
TEST_F(CliTest, AHugePhraseFileIsReadUpToItsCap) {
    WriteRuleFile();
    // The file is kMaxPhraseFileBytes of filler, then a phrase lying wholly past the cap. The
    // download still succeeds and only warns.
    ASSERT_TRUE(WriteFileAtomically(workDir_.Path() / "拦截页面提示语.txt",
                                    std::string(kMaxPhraseFileBytes, '#') + "\nSlow down\n"));
    CliProcess cli = Run({site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_NE(cli.Stderr().find("the phrase file '拦截页面提示语.txt' is larger than 1 MiB; only "
                                "the phrases in its first 1 MiB are used"),
              std::string::npos)
        << cli.Stderr();
}

// A page that never answers holds its chapter no longer than --max-time per attempt.
TEST_F(CliTest, MaxTimeBoundsEveryFetch) {
    WriteRuleFile();
    site_.Hold(ChapterPath(2));
    const auto start = std::chrono::steady_clock::now();
    // Chapter 2 never answers. Each of its three attempts is cut off after 1 s, so the whole run
    // ends well under 20 s.
    CliProcess cli = Run({"--max-time", "1", site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 3);
    EXPECT_NE(cli.Stderr().find("  2  第2章  2.html  "), std::string::npos) << cli.Stderr();
    // The chapters after the held one are still downloaded.
    EXPECT_TRUE(std::filesystem::exists(workDir_.Path() / "书名" / "5.txt"));
}

TEST_F(CliTest, ADamagedRuleFileSaysWhereItBrokeAndExitsWith3) {
    std::string rules = DefaultRuleText();
    // Finds the second CRLF-tab-'<' in the default rules and inserts "</x>" just after its CRLF
    // and tab, before the '<'.
    const size_t third = rules.find("\r\n\t<", rules.find("\r\n\t<") + 1);
    rules.insert(third + 3, "</x>");  // line 4 closes an element that is not open
    ASSERT_TRUE(WriteFileAtomically(DefaultRuleFilePath(), rules));
    CliProcess cli = Run({site_.Address(kListPath)});
    // A rule file that cannot be parsed exits 3 before any fetch, and it is left as it was.
    EXPECT_EQ(cli.Wait(), 3);
    EXPECT_NE(cli.Stderr().find("cannot be read past line 4"), std::string::npos) << cli.Stderr();
    EXPECT_EQ(ReadFile(workDir_.Path() / "下载配置.xml"), rules);  // never written over
    EXPECT_EQ(site_.TotalHits(), 0);
}

// A rule file an editor saved as UTF-8 is named as such, not as damaged, to download with or to
// import.
TEST_F(CliTest, AUtf8RuleFileIsToldApartFromADamagedOne) {
    // The same default rules, re-encoded as UTF-8, must be recognised as such by both
    // --import-rules and a download.
    const std::string utf8 = GbkToUtf8(DefaultRuleText());
    ASSERT_TRUE(WriteFileAtomically(workDir_.Path() / "shared.xml", utf8));
    CliProcess import = Run({"--import-rules", "shared.xml"});
    EXPECT_EQ(import.Wait(), 3);
    EXPECT_NE(import.Stderr().find(
                  "cannot import 'shared.xml': it is UTF-8 text, but rule files are GBK (GB18030)"),
              std::string::npos)
        << import.Stderr();

    ASSERT_TRUE(WriteFileAtomically(workDir_.Path() / "下载配置.xml", utf8));
    CliProcess download = Run({site_.Address(kListPath)});
    EXPECT_EQ(download.Wait(), 3);
    EXPECT_NE(download.Stderr().find(
                  "the rule file '下载配置.xml' is UTF-8 text, but rule files are GBK (GB18030)"),
              std::string::npos)
        << download.Stderr();
    EXPECT_EQ(ReadFile(workDir_.Path() / "下载配置.xml"), utf8);  // never written over
}

// A file where the book folder would go is left alone: the book takes the folder of its title
// with its author.
TEST_F(CliTest, AFileWhereTheBookFolderGoesIsGoneRound) {
    WriteRuleFile();
    // A plain file takes the book's usual folder name. The run must leave it as it is and still
    // exit 0.
    ASSERT_TRUE(WriteFileAtomically(workDir_.Path() / "书名", "not a folder"));
    CliProcess cli = Run({site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名"), "not a folder");
    // The chapters go into a folder named title(author) instead.
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人)" / "1.txt"), ChapterText(1));
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
}

TEST_F(CliTest, RuleFileAndRuleChosenOnTheCommandLine) {
    // The rule's site is another one: only --rule can pick it. Its file lies outside the folder.
    const std::filesystem::path rules = workDir_.Root() / "rules.xml";
    // The rule file lies in Root(), outside the work folder, and its only added rule is for
    // another host.
    EnsureRuleFile(rules);
    ASSERT_EQ(AddRule(LoopbackSiteRule("http://far.invalid", Gbk("远方")), rules),
              AddRuleResult::kAdded);

    CliProcess unknown = Run({"--rules", rules.string(), site_.Address(kListPath)});
    EXPECT_EQ(unknown.Wait(), 4);
    CliProcess missingRule =
        Run({"--rules", rules.string(), "--rule", "没有", site_.Address(kListPath)});
    EXPECT_EQ(missingRule.Wait(), 4);
    EXPECT_NE(missingRule.Stderr().find("no rule named '没有'"), std::string::npos);

    // --rules= and --rules both take the path. --no-merge leaves no merged file, and --quiet
    // silences stdout as well as stderr.
    CliProcess cli = Run({"--rules=" + rules.string(), "--rule", "远方", "--no-merge", "-j", "2",
                          "--quiet", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(cli.Stderr(), "");
    EXPECT_EQ(cli.Stdout(), "");
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名(某人).txt"));
    // Because --rules names a file, no default rule file is written in the work folder.
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "下载配置.xml"));
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / "5.txt"), ChapterText(5));
}

TEST_F(CliTest, AbbreviatedBundledAndSeparatedOptions) {
    WriteRuleFile();
    // --no-me abbreviates --no-merge, -qj bundles -q with -j whose value comes next, and -- ends
    // the options.
    CliProcess cli = Run({"--no-me", "-qj", "3", "--", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(cli.Stderr() + cli.Stdout(), "");
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名(某人).txt"));
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / "5.txt"), ChapterText(5));
}

// Where the rule file goes: started in the home folder (as from the desktop menu) the program works
// in ~/Lorvane, elsewhere in the current folder, and --workdir wins everywhere.
TEST_F(CliTest, WorkFolderFollowsTheStartingFolder) {
    namespace fs = std::filesystem;
    const fs::path work = workDir_.Path();
    const fs::path otherHome = workDir_.Root() / "home";
    struct Case {
        fs::path home;
        std::vector<std::string> options;
        fs::path ruleFolder;
    };
    // The starting folder equal to HOME gives a Lorvane subfolder. Any other HOME uses the
    // starting folder itself. A relative --workdir is resolved from the starting folder, even when
    // HOME is the starting folder.
    const Case cases[] = {
        {work, {}, work / "Lorvane"},
        {otherHome, {}, work},
        {work, {"--workdir=books"}, work / "books"},
        {otherHome, {"--workdir", "../elsewhere/deep"}, workDir_.Root() / "elsewhere" / "deep"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(
            site_.Address(kListPath));  // a site without a rule: only the rules are written
        // With no rule for the test site, each run writes only the rule file and exits 4, which
        // shows where the work folder is.
        CliProcess cli = RunAt(c.home, args);
        EXPECT_EQ(cli.Wait(), 4) << c.ruleFolder;
        EXPECT_NE(cli.Stderr().find("no rule for the site"), std::string::npos) << cli.Stderr();
        EXPECT_TRUE(fs::is_regular_file(c.ruleFolder / "下载配置.xml")) << c.ruleFolder;
        // Removing the file lets the next case prove it wrote its own.
        fs::remove(c.ruleFolder / "下载配置.xml");
    }
    EXPECT_FALSE(fs::exists(work / "下载配置.xml"));
}

// The book's name on standard output is a path from the folder the command was started in, and a
// rule file named there is the one read.
TEST_F(CliTest, BookNameAndRuleFileSeenFromTheStartingFolder) {
    namespace fs = std::filesystem;
    const fs::path homeFolder = workDir_.Path() / "Lorvane";
    fs::create_directory(homeFolder);
    EnsureRuleFile(homeFolder / "下载配置.xml");
    ASSERT_EQ(AddRule(LoopbackSiteRule(site_.Root()), homeFolder / "下载配置.xml"),
              AddRuleResult::kAdded);
    // HOME is the starting folder, so the run works in ./Lorvane, and stdout gives the book's path
    // relative to where the command started.
    CliProcess fromHome = RunAt(workDir_.Path(), {site_.Address(kListPath)});
    ASSERT_EQ(fromHome.Wait(), 0) << fromHome.Stderr();
    EXPECT_EQ(fromHome.Stdout(), "Lorvane/书名(某人).txt\n");
    EXPECT_NE(fromHome.Stderr().find("Working in '" + homeFolder.string() + "'"), std::string::npos)
        << fromHome.Stderr();
    EXPECT_EQ(ReadFile(homeFolder / "书名(某人).txt"), Book());

    fs::rename(homeFolder / "下载配置.xml", workDir_.Path() / "rules.xml");
    // rules.xml is found from the starting folder, not from --workdir. No default rule file is
    // then written in books.
    CliProcess named =
        Run({"--workdir", "books", "--rules", "rules.xml", site_.Address(kListPath)});
    ASSERT_EQ(named.Wait(), 0) << named.Stderr();
    EXPECT_EQ(named.Stdout(), "books/书名(某人).txt\n");
    EXPECT_EQ(ReadFile(workDir_.Path() / "books" / "书名(某人).txt"), Book());
    EXPECT_FALSE(fs::exists(workDir_.Path() / "books" / "下载配置.xml"));
}

TEST_F(CliTest, ProgressBarOnATerminal) {
    WriteRuleFile();
    // The third argument runs the CLI as if on a terminal, which turns on the progress bar.
    CliProcess cli({site_.Address(kListPath)}, workDir_.Path(), true);
    ASSERT_EQ(cli.Wait(), 0);
    const std::string shown = cli.Stderr();
    // After the last chapter the bar is redrawn full: 30 '#' marks and 5/5.
    EXPECT_NE(shown.find("\r[##############################] 5/5 chapters"), std::string::npos)
        << shown;
}

}  // namespace
}  // namespace lorvane
