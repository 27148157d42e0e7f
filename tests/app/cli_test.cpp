#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_process.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::CliProcess;
using testing::Page;
using testing::Reply;
using testing::TemporaryWorkDir;
using testing::TestSite;

constexpr int kChapters = 5;
const std::string kListPath = "/book/index.html";

std::string ChapterPath(int number) {
    return "/book/" + std::to_string(number) + ".html";
}

std::string ChapterText(int number) {
    return Gbk("第") + std::to_string(number) + Gbk("章\r\n正文") + std::to_string(number);
}

DownloadRule LocalRule(const std::string& name, const std::string& site) {
    DownloadRule rule;
    rule.name = name;
    rule.Field(RuleField::kAddress) = site + "/";
    rule.Field(RuleField::kListPattern) = "<dd><a href=\"(.*?)\">(.*?)</a></dd>";
    rule.Field(RuleField::kTitlePattern) = "<h1>(.*?)</h1>";
    rule.Field(RuleField::kAuthorPattern) = Gbk("<p>作者：(.*?)</p>");
    rule.Field(RuleField::kContentLeft) = "<div id=\"content\">";
    rule.Field(RuleField::kContentRight) = "</div>";
    rule.Field(RuleField::kPageCapture) = Gbk("假");
    return rule;
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string list = Gbk("<html><h1> 书名 </h1><p>作者：某 人</p><dl>");
        for (int number = 1; number <= kChapters; ++number) {
            list += "<dd><a href=\"" + std::to_string(number) + ".html\">" + Gbk("第") +
                    std::to_string(number) + Gbk("章") + "</a></dd>";
            ServeChapter(number);
        }
        site_.Serve(kListPath, Page(list + "</dl></html>"));
    }

    void ServeChapter(int number) {
        site_.Serve(ChapterPath(number),
                    Page("<div id=\"content\">" + Gbk("正文") + std::to_string(number) + "</div>"));
    }

    // The default rules plus one for the test site, in the working directory's rule file.
    void WriteRuleFile() {
        EnsureRuleFile();
        ASSERT_EQ(AddRule(LocalRule(Gbk("本地"), site_.Root())), AddRuleResult::kAdded);
    }

    CliProcess Run(std::vector<std::string> args) { return CliProcess(args, workDir_.Path()); }

    static std::string Book() {
        std::string book;
        for (int number = 1; number <= kChapters; ++number) {
            book += ChapterText(number) + (number < kChapters ? "\r\n\r\n" : "");
        }
        return book;
    }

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
    const std::string address = "http://127.0.0.1:1/";
    const Case cases[] = {
        {{}, "no chapter-list address"},
        {{"--bogus", address}, "unknown option '--bogus'"},
        {{"--jobs", "0", address}, "--jobs needs a number"},
        {{"--jobs=x", address}, "--jobs needs a number"},
        {{"--rule"}, "needs a value"},
        {{"--quiet=yes", address}, "takes no value"},
        {{address, address}, "more than one address"},
        {{"--rules", "missing.xml", address}, "rule file 'missing.xml' not found"},
    };
    for (const Case& c : cases) {
        CliProcess cli = Run(c.args);
        EXPECT_EQ(cli.Wait(), 2) << c.message;
        EXPECT_NE(cli.Stderr().find(c.message), std::string::npos) << cli.Stderr();
        EXPECT_NE(cli.Stderr().find("--help"), std::string::npos) << c.message;
    }
    CliProcess help = Run({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_EQ(help.Stdout().rfind("Usage: lorvane-cli", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(workDir_.Path()));
}

TEST_F(CliTest, UnknownSiteWritesTheDefaultRulesAndExitsWith2) {
    CliProcess cli = Run({site_.Address(kListPath)});
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_NE(cli.Stderr().find("no rule for the site '127.0.0.1'"), std::string::npos);
    EXPECT_EQ(ListRuleNames().size(), 20u);
    EXPECT_EQ(site_.TotalHits(), 0);
}

TEST_F(CliTest, ListPageWithoutABookOrChaptersExitsWith2) {
    WriteRuleFile();
    const std::pair<std::string, const char*> cases[] = {
        {"<html>nothing here</html>", "no book found"},
        {Gbk("<html><h1>书名</h1></html>"), "found no chapter"},
    };
    for (const auto& [page, message] : cases) {
        site_.Serve(kListPath, Page(page));
        CliProcess cli = Run({site_.Address(kListPath)});
        EXPECT_EQ(cli.Wait(), 2) << message;
        EXPECT_NE(cli.Stderr().find(message), std::string::npos) << cli.Stderr();
        EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名"));
        EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名().txt"));
    }
}

TEST_F(CliTest, DownloadsAndMergesTheBook) {
    WriteRuleFile();
    CliProcess cli = Run({site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
    EXPECT_EQ(cli.Stdout(), "书名(某人).txt\n");
    EXPECT_NE(cli.Stderr().find("Book: 书名 by 某人, 5 chapters"), std::string::npos)
        << cli.Stderr();
    EXPECT_EQ(cli.Stderr().find('\r'), std::string::npos);  // no progress bar off a terminal
    for (int number = 1; number <= kChapters; ++number) {
        EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / (std::to_string(number) + ".txt")),
                  ChapterText(number));
        EXPECT_EQ(site_.Hits(ChapterPath(number)), 1);
    }
}

TEST_F(CliTest, SecondRunDownloadsOnlyTheMissingChapters) {
    WriteRuleFile();
    site_.Serve(ChapterPath(2), Reply{404, "gone", {}});
    site_.Serve(ChapterPath(4), Reply{500, "broken", {}});
    CliProcess first = Run({site_.Address(kListPath)});
    EXPECT_EQ(first.Wait(), 1);
    EXPECT_NE(first.Stderr().find("2 chapters failed; 3 of 5 are saved"), std::string::npos)
        << first.Stderr();
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名(某人).txt"));
    for (int number : {1, 3, 5}) {
        EXPECT_TRUE(
            std::filesystem::exists(workDir_.Path() / "书名" / (std::to_string(number) + ".txt")));
    }
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 3);

    ServeChapter(2);
    ServeChapter(4);
    const int earlierHits = site_.Hits(ChapterPath(1));
    CliProcess second = Run({site_.Address(kListPath)});
    ASSERT_EQ(second.Wait(), 0) << second.Stderr();
    EXPECT_NE(second.Stderr().find("(3 saved earlier)"), std::string::npos) << second.Stderr();
    EXPECT_EQ(site_.Hits(ChapterPath(1)), earlierHits);
    EXPECT_EQ(site_.Hits(ChapterPath(3)), 1);
    EXPECT_EQ(site_.Hits(ChapterPath(2)), 1);
    EXPECT_EQ(site_.Hits(ChapterPath(4)), 1);
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名(某人).txt"), Book());
}

TEST_F(CliTest, InterruptStopsTheTransfersKeepsSavedChaptersAndExitsWith1) {
    WriteRuleFile();
    site_.Hold(ChapterPath(2));
    CliProcess cli = Run({"--jobs", "1", site_.Address(kListPath)});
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

TEST_F(CliTest, RuleFileAndRuleChosenOnTheCommandLine) {
    // The rule's site is another one: only --rule can pick it. Its file lies outside the folder.
    const std::filesystem::path rules = workDir_.Root() / "rules.xml";
    EnsureRuleFile(rules);
    ASSERT_EQ(AddRule(LocalRule(Gbk("远方"), "http://far.invalid"), rules), AddRuleResult::kAdded);

    CliProcess unknown = Run({"--rules", rules.string(), site_.Address(kListPath)});
    EXPECT_EQ(unknown.Wait(), 2);
    CliProcess missingRule =
        Run({"--rules", rules.string(), "--rule", "没有", site_.Address(kListPath)});
    EXPECT_EQ(missingRule.Wait(), 2);
    EXPECT_NE(missingRule.Stderr().find("no rule named '没有'"), std::string::npos);

    CliProcess cli = Run({"--rules=" + rules.string(), "--rule", "远方", "--no-merge", "-j", "2",
                          "--quiet", site_.Address(kListPath)});
    ASSERT_EQ(cli.Wait(), 0) << cli.Stderr();
    EXPECT_EQ(cli.Stderr(), "");
    EXPECT_EQ(cli.Stdout(), "");
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "书名(某人).txt"));
    EXPECT_FALSE(std::filesystem::exists(workDir_.Path() / "下载配置.xml"));
    EXPECT_EQ(ReadFile(workDir_.Path() / "书名" / "5.txt"), ChapterText(5));
}

TEST_F(CliTest, ProgressBarOnATerminal) {
    WriteRuleFile();
    CliProcess cli({site_.Address(kListPath)}, workDir_.Path(), true);
    ASSERT_EQ(cli.Wait(), 0);
    const std::string shown = cli.Stderr();
    EXPECT_NE(shown.find("\r[##############################] 5/5 chapters"), std::string::npos)
        << shown;
}

}  // namespace
}  // namespace lorvane
