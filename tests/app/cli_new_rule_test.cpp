// lorvane-cli --new-rule, run as a user runs it against book sites on 127.0.0.1: a rule made,
// added, and then used by a download; a site's rule replaced in place; and the rule file left
// byte for byte as it was whenever no rule is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_process.h"
#include "core/download/chapter_text.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/file_size_limit.h"
#include "support/novel_sites.h"
#include "support/rule_test_support.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::TestSite;

class CliNewRuleTest : public ::testing::Test {
  protected:
    // Every run starts in `work_.Path()`, and CliProcess writes cli.stdout and cli.stderr beside
    // that folder with truncation. A new Run therefore wipes the captured output of the previous
    // one, so read Stdout and Stderr before starting the next.
    CliProcess Run(std::vector<std::string> args) { return CliProcess(args, work_.Path()); }
    fs::path RuleFile() const { return work_.Path() / "下载配置.xml"; }
    // "<missing>" stands in for an unreadable file, so a byte comparison against real rule text
    // fails instead of matching an empty string.
    std::string RuleFileBytes() const { return ReadWholeFile(RuleFile()).value_or("<missing>"); }

    testing::TemporaryWorkDir work_;
    TestSite site_;
    // The same novel is served by the site and used to build the expected titles and chapter
    // files.
    const testing::Novel novel_ = testing::SampleNovel();
};

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(CliNewRuleTest, MakesARuleThatTheDownloadThenUses) {
    const testing::NovelSite& layout = testing::NovelSites()[3];
    // `serve` returns the chapter bodies it put on the site, one per chapter in order. The
    // download check turns them into the expected chapter files.
    const std::vector<std::string> bodies = layout.serve(site_, novel_);
    const std::string address = site_.Address(layout.listPath);

    // Without a rule the download says how to make one.
    CliProcess none = Run({address});
    // With no rule matching the site's address, the download exits with status 4 and names the
    // --new-rule command to run.
    EXPECT_EQ(none.Wait(), 4);
    EXPECT_TRUE(Holds(none.Stderr(), "'lorvane-cli --new-rule " + address + "' can make one"))
        << none.Stderr();

    CliProcess make = Run({"--new-rule", address});
    ASSERT_EQ(make.Wait(), 0) << make.Stderr();
    const std::string out = make.Stdout();
    // rfind(..., 0) == 0 means the output starts with this text. The new rule's 网址 is the test
    // site's root followed by a slash.
    EXPECT_EQ(out.rfind("Added the rule '书海阁':\n  网址: " + site_.Root() + "/\n", 0), 0u) << out;
    // Only the 页面抓取 field's value is pinned, to 假. The other two fields are checked by name only.
    for (const char* field : {"  章节列表正则表达式: ", "  章节内容右侧: ", "  页面抓取: 假\n"}) {
        EXPECT_TRUE(Holds(out, field)) << out;
    }
    EXPECT_TRUE(Holds(out,
                      "Book: 雪夜行舟 by 林深见鹿, 9 chapters\nFirst chapter: 第1章 初入江湖\n"
                      "Last chapter: 第9章 初入江湖\nThe first chapter opens:\n  第1章 初入江湖\n"
                      "  少年走到山门前"))
        << out;
    // The rule is appended as the last rule in the file. Names read from the file are compared as
    // Gbk-encoded bytes.
    EXPECT_EQ(ReadAllRules(RuleFile())->back().name, Gbk("书海阁"));

    CliProcess download = Run({address});
    ASSERT_EQ(download.Wait(), 0) << download.Stderr();
    // Chapter k is saved as "<k+1>.txt" in a folder named after the book, built from the Gbk title
    // and the body that was served.
    for (size_t k = 0; k < bodies.size(); ++k) {
        EXPECT_EQ(ReadWholeFile(work_.Path() / "雪夜行舟" / (std::to_string(k + 1) + ".txt")),
                  ChapterFileText(Gbk(novel_.chapters[k].title), bodies[k]));
    }
}

TEST_F(CliNewRuleTest, PutsTheNewFieldsInTheSitesRuleAndShowsTheOldOnes) {
    // Its chapters have a line break in their source after each tag, as many sites have.
    const testing::NovelSite& layout = testing::NovelSites()[7];
    layout.serve(site_, novel_);
    const std::string site = site_.Root();
    // The middle rule, 本地, already points at the test site and holds old field values. The rules
    // around it show whether order and neighbours survive.
    ASSERT_TRUE(WriteFileAtomically(
        RuleFile(),
        RuleFileText({"<甲 网址=\"http://a.com/\"/>",
                      "<本地 网址=\"" + site +
                          "/\" 章节列表正则表达式=\"旧列表\" 小说名正则表达式=\"旧书名\" "
                          "作者正则表达式=\"旧作者\" 章节内容左侧=\"L\" "
                          "章节内容右侧=\"R\" 页面抓取=\"假\"/>",
                      "<乙 网址=\"http://b.com/\"/>"})));

    // --rule names new rules only: the site's rule keeps its name and place.
    CliProcess make = Run({"--new-rule", "--rule", "别名", site_.Address(layout.listPath)});
    ASSERT_EQ(make.Wait(), 0) << make.Stderr();
    // The old fields of 本地 are printed first, before anything else.
    EXPECT_EQ(
        make.Stdout().rfind("The site's rule '本地' had these fields:\n  网址: " + site +
                                "/\n  章节列表正则表达式: 旧列表\n  小说名正则表达式: 旧书名\n",
                            0),
        0u)
        << make.Stdout();
    EXPECT_TRUE(Holds(make.Stdout(), "Put the new fields in the rule '本地':\n"));
    EXPECT_TRUE(Holds(make.Stdout(),
                      "The first chapter opens:\n  第1章 初入江湖\n  　　少年走到山门前，"
                      "抬头望见第1重石阶，石阶上落满了松针。\n  　　风从谷底吹上来"))
        << make.Stdout();
    const std::vector<DownloadRule> rules = *ReadAllRules(RuleFile());
    // Still three rules: no rule named 别名 was added.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[1].name, Gbk("本地"));
    // The list pattern is replaced and the content-left field takes the layout's own div. 甲 and 乙
    // keep their places.
    EXPECT_NE(rules[1].Field(RuleField::kListPattern), Gbk("旧列表"));
    EXPECT_EQ(rules[1].Field(RuleField::kContentLeft), "<div id=\"booktext\">");
    EXPECT_EQ(rules[0].name, Gbk("甲"));
    EXPECT_EQ(rules[2].name, Gbk("乙"));
}

TEST_F(CliNewRuleTest, NoRuleAddedLeavesTheRuleFileAsItWas) {
    testing::ServeScriptWrittenBook(site_, novel_);
    const testing::NovelSite& layout = testing::NovelSites()[1];
    layout.serve(site_, novel_);
    site_.Serve("/empty/", testing::Page("<html><p>nothing here</p></html>"));
    // The rule file exists before the failing runs, so the end of the test can compare its bytes.
    ASSERT_TRUE(WriteFileAtomically(RuleFile(), DefaultRuleText()));

    struct Case {
        std::string path;
        int status;
        std::string says;
    } cases[] = {
        {testing::kScriptWrittenListPath, 7, "the chapter pages carry no text: a script writes it"},
        {"/empty/", 7, "no chapter links found on the chapter-list page"},
        {"/missing/", 7, "the chapter-list page answered with HTTP status 404"},
    };
    // Each failure exits 7, gives its reason after "no rule could be made: ", says the rule file
    // is unchanged, and prints nothing on standard output.
    for (const Case& c : cases) {
        CliProcess make = Run({"--new-rule", site_.Address(c.path)});
        EXPECT_EQ(make.Wait(), c.status) << c.path;
        EXPECT_TRUE(Holds(make.Stderr(), "lorvane-cli: no rule could be made: " + c.says))
            << make.Stderr();
        EXPECT_TRUE(Holds(make.Stderr(), "; the rule file is unchanged\n")) << make.Stderr();
        EXPECT_EQ(make.Stdout(), "");
    }
    // A proposal that passed, but a rule file that cannot be written (a full disk).
    {
        // The existing default rule file fits within the limit, but a file with one more rule
        // cannot be written.
        testing::FileSizeLimit limit(DefaultRuleText().size());
        CliProcess make = Run({"--new-rule", site_.Address(layout.listPath)});
        EXPECT_EQ(make.Wait(), 6);
        EXPECT_TRUE(Holds(make.Stderr(), "could not be written; no rule was added"))
            << make.Stderr();
    }
    EXPECT_EQ(RuleFileBytes(), DefaultRuleText());
    // Only the rule file remains in the working folder: the failed write left no other file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.Path()), {}), 1);
}

}  // namespace
}  // namespace lorvane
