#include "core/rules/rule_export.h"

#include <numeric>

#include "core/rules/rule_document.h"
#include "core/rules/rule_import.h"
#include "support/file_size_limit.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

class RuleExportTest : public RuleFolderTest {
  protected:
    std::vector<int> AllPositions() const {
        std::vector<int> positions(ListRuleNames(file_).size());
        std::iota(positions.begin(), positions.end(), 0);
        return positions;
    }
    ExportResult Export(const std::vector<int>& positions,
                        ExistingTarget existing = ExistingTarget::kKeep) const {
        return ExportRules(positions, shared_, existing, file_);
    }
    std::string Shared() const { return ReadWholeFile(shared_).value_or("<missing>"); }

    const std::filesystem::path shared_ = folder_ / "shared.xml";
};

// Files in the writer's layout, made by hand to hold what the writer may meet.
const std::string kHandMadeFiles[] = {
    // Rules that lack fields, hold others, or have them in another order.
    RuleFileText({R"(<甲 网址="http://a.com/" 章节列表正则表达式="L"/>)",
                  R"(<乙 页面抓取="真" 备注="旧版" 网址="http://b.com/"/>)", "<丙/>"}),
    // Escaped characters, line breaks, tabs and full-width text in values; names of digits,
    // full-width brackets, a path step and a trailing slash.
    RuleFileText(
        {R"(<2345小说（仅测试） 网址="http://c.com/" 章节列表正则表达式="&lt;a href=&quot;(.*?)&quot;&gt;" 小说名正则表达式="&lt;h1&gt;)"
         "\r\n"
         R"(" 作者正则表达式="作者：	(.*?)&amp;nbsp;" 章节内容左侧="&apos;" 章节内容右侧="" 页面抓取="假"/>)",
         R"(<@1 网址="http://d.com/"/>)", R"(<a/  网址="http://e.com/"/>)"}),
    // A root with an attribute of its own, and a single rule.
    Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点 版本=\"2\">\r\n\t<丁 网址=\"\"/>"
        "\r\n</小说站点>"),
};

TEST_F(RuleExportTest, ExportingEveryRuleGivesTheFileByteForByte) {
    std::vector<std::string> files = {DefaultRuleText()};
    files.insert(files.end(), std::begin(kHandMadeFiles), std::end(kHandMadeFiles));
    for (const std::string& file : files) {
        SCOPED_TRACE(GbkToUtf8(file));
        Store(file);
        std::filesystem::remove(shared_);
        ASSERT_EQ(Export(AllPositions()), ExportResult::kWritten);
        EXPECT_EQ(Shared(), file);
        // Read back as a file to import, it holds the same rules.
        EXPECT_EQ(ReadRulesToImport(shared_).rules.size(), ListRuleNames(file_).size());
    }
}

// A file laid out by hand otherwise is exported in the writer's layout, as any change to it would
// write it; its rules and values are kept.
TEST_F(RuleExportTest, AHandLaidFileIsExportedInTheWritersLayout) {
    Store(Gbk(
        "<?xml version='1.0'?>\n<!-- 我的规则 -->\n<小说站点>\n  <甲 网址 = 'http://a.com/'\n"
        "      章节内容左侧=\"&lt;p&gt;\"></甲>\n  <乙 网址=\"http://b.com/\"/>\n</小说站点>\n"));
    ASSERT_EQ(Export({1, 0}), ExportResult::kWritten);
    EXPECT_EQ(Shared(), RuleFileText({R"(<甲 网址="http://a.com/" 章节内容左侧="&lt;p&gt;"/>)",
                                      R"(<乙 网址="http://b.com/"/>)"}));
}

TEST_F(RuleExportTest, ChosenRulesAreWrittenInFileOrderOnce) {
    Store(DefaultRuleText());
    ASSERT_EQ(Export({19, 2, 19, 0}), ExportResult::kWritten);
    const std::optional<RuleDocument> all = ParseRuleDocument(DefaultRuleText());
    RuleDocument chosen = *all;
    std::vector<RuleElement>& rules = chosen.topLevel[0].children;
    rules = {rules[0], rules[2], rules[19]};
    EXPECT_EQ(Shared(), WriteRuleDocument(chosen));
}

// What the user exported and what someone else imports: importing into a file that lacks the
// rules gives the bytes that adding each of them in the rule window gives.
TEST_F(RuleExportTest, ImportingAnExportIsAddingTheRulesByHand) {
    Store(DefaultRuleText());
    ASSERT_EQ(Export({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), ExportResult::kWritten);
    for (int deleted = 0; deleted < 10; ++deleted) ASSERT_TRUE(DeleteRule(11, file_));
    RulesToImport shared = ReadRulesToImport(shared_);
    ASSERT_FALSE(shared.problem);
    ImportReport report = ImportRules(shared.rules, std::vector<bool>(10, true), file_);
    ASSERT_EQ(report.status, ImportReport::kDone);
    EXPECT_EQ(Stored(), DefaultRuleText());

    // Rules that lack fields are added with all seven, as the rule window adds a rule.
    Store(kHandMadeFiles[0]);
    std::filesystem::remove(shared_);
    ASSERT_EQ(Export(AllPositions()), ExportResult::kWritten);
    const std::string empty = Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点/>");
    Store(empty);
    for (int index = 1; index <= 3; ++index) {
        ASSERT_EQ(AddRule(ReadRule(index, shared_), file_), AddRuleResult::kAdded);
    }
    const std::string byHand = Stored();
    Store(empty);
    shared = ReadRulesToImport(shared_);
    ASSERT_EQ(ImportRules(shared.rules, std::vector<bool>(3, true), file_).status,
              ImportReport::kDone);
    EXPECT_EQ(Stored(), byHand);
}

TEST_F(RuleExportTest, RefusalsWriteNothing) {
    Store(DefaultRuleText());
    EXPECT_EQ(Export({0, 20}), ExportResult::kNoSuchRule);
    EXPECT_EQ(Export({-1}), ExportResult::kNoSuchRule);
    EXPECT_FALSE(std::filesystem::exists(shared_));

    // Never over the rule file itself, however it is named.
    std::filesystem::create_hard_link(file_, folder_ / "link.xml");
    for (const std::filesystem::path& target :
         {file_, folder_ / "." / file_.filename(), folder_ / "link.xml"}) {
        for (ExistingTarget existing : {ExistingTarget::kKeep, ExistingTarget::kReplace}) {
            EXPECT_EQ(ExportRules({0}, target, existing, file_), ExportResult::kTargetIsRuleFile)
                << target;
        }
    }
    EXPECT_EQ(Stored(), DefaultRuleText());

    // An existing file is written over only when asked to.
    ASSERT_TRUE(WriteNewFile(shared_, "mine"));
    EXPECT_EQ(Export({0}), ExportResult::kTargetExists);
    EXPECT_EQ(Shared(), "mine");
    EXPECT_EQ(Export({0}, ExistingTarget::kReplace), ExportResult::kWritten);
    EXPECT_EQ(ReadRulesToImport(shared_).rules.size(), 1u);

    std::filesystem::remove(shared_);
    {
        testing::FileSizeLimit limit(64);
        EXPECT_EQ(Export({0}), ExportResult::kNotWritten);
        EXPECT_EQ(Export({0}, ExistingTarget::kReplace), ExportResult::kNotWritten);
    }
    Store("broken <");
    EXPECT_EQ(Export({}), ExportResult::kRuleFileUnreadable);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);  // file, link
}

}  // namespace
}  // namespace lorvane
