// lorvane-cli --import-rules and --export-rules, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_process.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/rules/rule_import.h"
#include "core/text/gbk_text.h"
#include "support/file_size_limit.h"
#include "support/rule_test_support.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;

class CliRuleSharingTest : public ::testing::Test {
  protected:
    // Every run starts in `work_.Path()`, and CliProcess writes cli.stdout and cli.stderr beside
    // that folder with truncation. A new Run therefore wipes the previous run's captured output.
    CliProcess Run(std::vector<std::string> args) { return CliProcess(args, work_.Path()); }
    fs::path RuleFile() const { return work_.Path() / "下载配置.xml"; }
    std::string Read(const fs::path& file) const {
        return ReadWholeFile(file).value_or("<missing>");
    }
    void Write(const fs::path& file, const std::string& bytes) {
        // An ASSERT inside a helper returns only from the helper: the calling test keeps running,
        // marked as failed.
        ASSERT_TRUE(WriteFileAtomically(file, bytes));
    }

    testing::TemporaryWorkDir work_;
};

TEST_F(CliRuleSharingTest, ExportedRulesImportedElsewhereAreTheRulesByteForByte) {
    // No rule file yet: the default rules are written first, as for a download.
    CliProcess all = Run({"--export-rules", "all.xml"});
    ASSERT_EQ(all.Wait(), 0) << all.Stderr();
    EXPECT_EQ(Read(work_.Path() / "all.xml"), DefaultRuleText());
    EXPECT_EQ(Read(RuleFile()), DefaultRuleText());
    // One line per exported rule, as "exported 'name' (host)". The output must start with 58看书 and
    // end with 易读.
    EXPECT_EQ(all.Stdout().rfind("exported '58看书' (www.58kanshu.net)\n", 0), 0u) << all.Stdout();
    EXPECT_TRUE(all.Stdout().ends_with("exported '易读' (www.yiduxs.net)\n")) << all.Stdout();

    // Two of them, named in another order, are written in the rule file's order.
    CliProcess two = Run({"--export-rules=two.xml", "笔趣阁", "58看书"});
    ASSERT_EQ(two.Wait(), 0) << two.Stderr();
    EXPECT_EQ(two.Stdout(),
              "exported '58看书' (www.58kanshu.net)\nexported '笔趣阁' (www.biqugexs.info)\n");

    // Another reader's rule file lacks them: importing is adding them by hand.
    const fs::path theirs = work_.Path() / "theirs";
    fs::create_directory(theirs);
    // Both files become the defaults minus two rules. Index 19 is deleted before index 1 so that
    // the first deletion cannot shift the rule the second one names.
    for (const fs::path& file : {theirs / "下载配置.xml", work_.Path() / "by-hand.xml"}) {
        Write(file, DefaultRuleText());
        ASSERT_TRUE(DeleteRule(19, file));
        ASSERT_TRUE(DeleteRule(1, file));
    }
    // by-hand.xml gets the same two rules appended, in the order two.xml holds them. Importing
    // must give exactly these bytes.
    for (int index : {1, 19}) {
        ASSERT_EQ(AddRule(ReadRule(index, RuleFile()), work_.Path() / "by-hand.xml"),
                  AddRuleResult::kAdded);
    }
    // two.xml is found in the folder the CLI starts in, while the rule file changed is
    // theirs/下载配置.xml.
    CliProcess import = Run({"--workdir", "theirs", "--import-rules", "two.xml"});
    ASSERT_EQ(import.Wait(), 0) << import.Stderr();
    EXPECT_EQ(import.Stdout(),
              "added '58看书' (www.58kanshu.net)\nadded '笔趣阁' (www.biqugexs.info)\n");
    EXPECT_EQ(Read(theirs / "下载配置.xml"), Read(work_.Path() / "by-hand.xml"));

    // Into a rule file without rules, every exported rule comes back as the file.
    Write(theirs / "下载配置.xml",
          Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点/>"));
    // -q leaves both outputs empty. --rules names the rule file directly instead of through
    // --workdir.
    CliProcess back = Run({"-q", "--rules", "theirs/下载配置.xml", "--import-rules", "all.xml"});
    ASSERT_EQ(back.Wait(), 0) << back.Stderr();
    EXPECT_EQ(back.Stdout() + back.Stderr(), "");
    // Importing every exported rule into an empty file reproduces the default rule file byte for
    // byte.
    EXPECT_EQ(Read(theirs / "下载配置.xml"), DefaultRuleText());
}

TEST_F(CliRuleSharingTest, ImportSaysWhatBecameOfEachRule) {
    const std::string own = RuleFileText({kAlpha, kBeta});
    Write(RuleFile(), own);
    Write(work_.Path() / "shared.xml",
          RuleFileText({RuleLine("乙", "http://new.com/", "新"),
                        RuleLine("乙二", "http://beta.org/", "列乙"),
                        RuleLine("甲", "http://www.alpha.com/", "改")}));
    CliProcess keep = Run({"--import-rules", "shared.xml"});
    ASSERT_EQ(keep.Wait(), 0) << keep.Stderr();
    // 乙 is added under a free name, 乙(2), because its name is taken. 乙二 is skipped as matching 乙
    // under another name. 甲 has the same address but different fields, so without --replace it is
    // only reported.
    EXPECT_EQ(keep.Stdout(),
              "added '乙' (new.com) as '乙(2)': the name was taken\n"
              "skipped '乙二' (beta.org): the same as '乙'\n"
              "skipped '甲' (www.alpha.com): different from '甲'; --replace puts it in that "
              "rule's place\n");
    EXPECT_EQ(Read(RuleFile()),
              RuleFileText({kAlpha, kBeta, RuleLine("乙(2)", "http://new.com/", "新")}));

    // Run twice on the same input: 乙 now matches the 乙(2) that the first import added and is
    // skipped.
    CliProcess replace = Run({"--import-rules", "shared.xml", "--replace"});
    ASSERT_EQ(replace.Wait(), 0) << replace.Stderr();
    EXPECT_EQ(replace.Stdout(),
              "skipped '乙' (new.com): the same as '乙(2)'\n"
              "skipped '乙二' (beta.org): the same as '乙'\n"
              "replaced '甲' (www.alpha.com)\n");
    // Before: [kAlpha, kBeta, 乙(2)]. After: the 甲 from shared.xml sits first, in kAlpha's place;
    // the other two rules stay as they were.
    EXPECT_EQ(Read(RuleFile()), RuleFileText({RuleLine("甲", "http://www.alpha.com/", "改"), kBeta,
                                              RuleLine("乙(2)", "http://new.com/", "新")}));
}

// Every refusal names what is wrong, exits with its status and leaves every file as it was.
TEST_F(CliRuleSharingTest, RefusalsChangeNothing) {
    const std::string own = RuleFileText({kAlpha, kBeta});
    Write(RuleFile(), own);
    Write(work_.Path() / "broken.xml", Gbk("<小说站点>\r\n\t<丙 网址=\"http://c.com/>\r\n"));
    // The length argument keeps the two NUL bytes, which a plain literal would cut off.
    Write(work_.Path() / "binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // A valid rule file behind kMaxImportFileBytes spaces: only its size can make it refused.
    Write(work_.Path() / "large.xml", std::string(kMaxImportFileBytes, ' ') + own);
    Write(work_.Path() / "page.html", "<html><body><p>hi</p></body></html>");
    // A file that --export-rules must refuse to overwrite. Its bytes are checked after the loop.
    Write(work_.Path() / "exists.xml", "mine");
    Write(work_.Path() / "shared.xml", RuleFileText({RuleLine("丙", "http://c.com/", "列丙")}));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Statuses as this table sets them: 3 for an import file that cannot be used, 4 for an unknown
    // rule name, 6 for a refused output file, and 2 for options that do not go together.
    const Case cases[] = {
        {{"--import-rules", "none.xml"}, 3, "cannot import 'none.xml': no such file"},
        {{"--import-rules", "broken.xml"}, 3, "cannot be read past line 2"},
        {{"--import-rules", "binary.xml"}, 3, "it is not a text file"},
        {{"--import-rules", "large.xml"}, 3, "it is larger than 1 MiB"},
        {{"--import-rules", "page.html"}, 3, "it is not a rule file"},
        {{"--import-rules", "."}, 3, "it is not a file that can be read"},
        {{"--export-rules", "out.xml", "甲", "丁"}, 4, "no rule named '丁'"},
        {{"--export-rules", "exists.xml"}, 6, "'exists.xml' exists already"},
        {{"--export-rules", "./下载配置.xml", "甲"}, 6, "is the rule file itself"},
        {{"--import-rules", "shared.xml", "甲"}, 2, "takes no address or rule name"},
        {{"--replace", "--export-rules", "out.xml"}, 2, "--replace goes with --import-rules"},
        {{"--import-rules", "shared.xml", "--export-rules", "out.xml"}, 2, "cannot be given"},
        {{"--rules", "none.xml", "--export-rules", "out.xml"}, 2, "rule file 'none.xml' not found"},
    };
    // The entry count taken before the loop shows that no refused export left out.xml or any other
    // file behind.
    const size_t files = std::distance(fs::directory_iterator(work_.Path()), {});
    for (const Case& c : cases) {
        CliProcess cli = Run(c.args);
        EXPECT_EQ(cli.Wait(), c.status) << c.message;
        EXPECT_NE(cli.Stderr().find(c.message), std::string::npos) << cli.Stderr();
        EXPECT_EQ(cli.Stdout(), "") << c.message;
        EXPECT_EQ(Read(RuleFile()), own) << c.message;
    }
    EXPECT_EQ(Read(work_.Path() / "exists.xml"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.Path()), {}), files);

    // A damaged rule file is never imported into, nor exported from.
    const std::string damaged = own.substr(0, own.size() - 3);
    Write(RuleFile(), damaged);
    for (const char* option : {"--import-rules", "--export-rules"}) {
        // For export, shared.xml is an existing file, yet the status is 3: the damaged rule file
        // is what gets reported.
        CliProcess cli = Run({option, "shared.xml"});
        EXPECT_EQ(cli.Wait(), 3) << option;
        EXPECT_NE(cli.Stderr().find("is damaged: it cannot be read past line"), std::string::npos);
    }
    EXPECT_EQ(Read(RuleFile()), damaged);

    // A rule file that cannot be written (a full disk) is left as it was.
    Write(RuleFile(), own);
    {
        // The current rule file fits within the limit, but the file with 丙 added is larger and
        // cannot be written.
        testing::FileSizeLimit limit(own.size());
        CliProcess cli = Run({"--import-rules", "shared.xml"});
        EXPECT_EQ(cli.Wait(), 6);
        EXPECT_NE(cli.Stderr().find("could not be written; nothing was imported"),
                  std::string::npos)
            << cli.Stderr();
    }
    EXPECT_EQ(Read(RuleFile()), own);
    // The failed write left no temporary file in the working folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.Path()), {}), files);
}

}  // namespace
}  // namespace lorvane
