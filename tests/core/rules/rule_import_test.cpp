/*
 * Tests importing shared download rules into the user's rule file. Each test reads a file to
 * import, compares its rules with the user's rules for the same site, picks rules by default or by
 * hand, and imports them. The fixture stores three rules in SetUp and keeps their text, so a test
 * can check that an import which writes nothing leaves the file as it was. The tests check
 * standings, actions, reported names and the stored text. They also count fsync calls per write
 * and check the problem reported for each kind of file that cannot be imported.
 */
#include "core/rules/rule_import.h"

#include <algorithm>
#include <random>

#include "support/file_size_limit.h"
#include "support/fsync_counter.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

using testing::FsyncCalls;

class RuleImportTest : public RuleFolderTest {
  protected:
    void SetUp() override {
        RuleFolderTest::SetUp();
        // own_ keeps the starting text so later tests can check that skipped or failed imports
        // leave the stored file byte for byte unchanged.
        own_ = RuleFileText({kAlpha, kBeta, kGamma});
        Store(own_);
    }

    // The rules of a file to import made of these lines.
    std::vector<DownloadRule> Shared(std::initializer_list<std::string_view> lines) {
        const std::filesystem::path shared = folder_ / "shared.xml";
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void and this helper returns the rules.
        EXPECT_TRUE(WriteFileAtomically(shared, RuleFileText(lines)));
        RulesToImport read = ReadRulesToImport(shared);
        EXPECT_FALSE(read.problem);
        return read.rules;
    }

    std::vector<ImportAction> Import(const std::vector<DownloadRule>& shared, bool replace) {
        // The comparison is made against the file as it is stored now, so a second Import sees the
        // rules an earlier one added.
        const std::vector<RuleComparison> comparisons = CompareRules(shared, *ReadAllRules(file_));
        ImportReport report = ImportRules(shared, DefaultChoice(comparisons, replace), file_);
        EXPECT_EQ(report.status, ImportReport::kDone);
        // names_ is reset so it only holds the last report's names. They are converted to UTF-8 so
        // they compare with the test's literals.
        names_.clear();
        std::vector<ImportAction> actions;
        for (const ImportedRule& rule : report.rules) {
            actions.push_back(rule.action);
            names_.push_back(GbkToUtf8(rule.name));
        }
        return actions;
    }

    std::string own_;
    std::vector<std::string> names_;  // the names the last import reported
};

using A = ImportAction;

TEST_F(RuleImportTest, RulesAreComparedWithTheUsersRuleForTheirSite) {
    const std::vector<DownloadRule> shared = Shared({
        RuleLine("丁", "http://delta.com/", "列丁"),             // a site the user has no rule for
        RuleLine("乙二", "http://beta.org/", "列乙"),            // 乙 under another name
        RuleLine("甲", "HTTP://WWW.ALPHA.COM:8080/", "新列甲"),  // 甲's site, another pattern
        RuleLine("丙", "http://www.gamma.net/", "列丙"),         // "www." makes another site
    });
    const std::vector<RuleComparison> comparisons = CompareRules(shared, *ReadAllRules(file_));
    ASSERT_EQ(comparisons.size(), 4u);
    // ownPosition is the index of the user's matching rule in the stored file, or -1 when the user
    // has none for that site: 乙 is kBeta at index 1, 甲 is kAlpha at index 0.
    const std::pair<RuleStanding, int> expected[] = {{RuleStanding::kNew, -1},
                                                     {RuleStanding::kSame, 1},
                                                     {RuleStanding::kDifferent, 0},
                                                     {RuleStanding::kNew, -1}};
    for (size_t i = 0; i < comparisons.size(); ++i) {
        EXPECT_EQ(comparisons[i].standing, expected[i].first) << i;
        EXPECT_EQ(comparisons[i].ownPosition, expected[i].second) << i;
    }
    // Without replacing, only new rules are ticked. With replacing, the different one is ticked
    // too, and the same one never is.
    EXPECT_EQ(DefaultChoice(comparisons, false), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(DefaultChoice(comparisons, true), (std::vector<bool>{true, false, true, true}));

    // New rules are appended, a taken name numbered; the same and the different are skipped.
    EXPECT_EQ(Import(shared, false),
              (std::vector<A>{A::kAdded, A::kSkippedSame, A::kSkippedDifferent, A::kAdded}));
    // A skipped same rule is reported under the user's name, so 乙二 shows as 乙. 丙 becomes 丙(2)
    // because kGamma already holds that name, even though its site differs.
    EXPECT_EQ(names_, (std::vector<std::string>{"丁", "乙", "甲", "丙(2)"}));
    const std::string added =
        RuleFileText({kAlpha, kBeta, kGamma, RuleLine("丁", "http://delta.com/", "列丁"),
                      RuleLine("丙(2)", "http://www.gamma.net/", "列丙")});
    // Added rules go after the user's rules, in the order of the shared file.
    EXPECT_EQ(Stored(), added);

    // Again, with replacing: only the different rule is left to take, in place and under its
    // old name.
    EXPECT_EQ(Import(shared, true),
              (std::vector<A>{A::kSkippedSame, A::kSkippedSame, A::kReplaced, A::kSkippedSame}));
    // The two rules added before now match the stored ones exactly, so they count as the same and
    // keep their stored names.
    EXPECT_EQ(names_, (std::vector<std::string>{"丁", "乙", "甲", "丙(2)"}));
    // The replaced rule keeps index 0, so the user's order of rules is kept.
    EXPECT_EQ(Stored(), RuleFileText({RuleLine("甲", "HTTP://WWW.ALPHA.COM:8080/", "新列甲"), kBeta,
                                      kGamma, RuleLine("丁", "http://delta.com/", "列丁"),
                                      RuleLine("丙(2)", "http://www.gamma.net/", "列丙")}));
}

TEST_F(RuleImportTest, OnlyChosenRulesAreTakenInOneWrite) {
    const std::vector<DownloadRule> shared = Shared({
        RuleLine("丁", "http://delta.com/", "列丁"),
        RuleLine("甲", "http://www.alpha.com/", "新列甲"),
        RuleLine("乙", "http://beta.org/", "列乙"),
    });
    // Nothing chosen, or only a rule the user has: nothing is written.
    const int before = FsyncCalls();
    // An empty choice means nothing is chosen. Choosing only the same rule still writes nothing,
    // since a same rule is always skipped.
    for (const std::vector<bool>& chosen :
         {std::vector<bool>{}, std::vector<bool>{false, false, true}}) {
        ImportReport report = ImportRules(shared, chosen, file_);
        ASSERT_EQ(report.status, ImportReport::kDone);
        ASSERT_EQ(report.rules.size(), 3u);
        EXPECT_EQ(report.rules[0].action, A::kSkippedNew);
        EXPECT_EQ(report.rules[1].action, A::kSkippedDifferent);
        EXPECT_EQ(report.rules[2].action, A::kSkippedSame);
    }
    // No fsync call at all shows that the file was not written, not even rewritten with the same
    // text.
    EXPECT_EQ(FsyncCalls(), before);
    EXPECT_EQ(Stored(), own_);

    // The window's choice: the different rule ticked and the new one not.
    ImportReport report = ImportRules(shared, {false, true, true}, file_);
    EXPECT_EQ(report.rules[0].action, A::kSkippedNew);
    EXPECT_EQ(report.rules[1].action, A::kReplaced);
    EXPECT_EQ(Stored(),
              RuleFileText({RuleLine("甲", "http://www.alpha.com/", "新列甲"), kBeta, kGamma}));
    // Two fsync calls are counted here as one durable write of the rule file.
    EXPECT_EQ(FsyncCalls() - before, 2);  // one durable write

    // Everything at once is still one write.
    const int many = FsyncCalls();
    // Two additions and one replacement in a single import still cost one write, so the rules are
    // gathered before the file is written.
    Import(Shared({RuleLine("子", "http://z1.com/", "1"), RuleLine("丑", "http://z2.com/", "2"),
                   RuleLine("甲", "http://www.alpha.com/", "3")}),
           true);
    EXPECT_EQ(FsyncCalls() - many, 2);
}

// Two shared rules for one site: the first replaces the user's rule, the second is kept behind it,
// as in the shared file; two of one name get numbers.
TEST_F(RuleImportTest, RulesSharingASiteOrANameAreAllKept) {
    // The first 甲 shares both site and name with kAlpha and replaces it in place. The second has
    // the same site but is appended as 甲(2); both 新 rules are new and the second is numbered.
    const std::vector<DownloadRule> shared = Shared({
        RuleLine("甲", "http://www.alpha.com/", "一"),
        RuleLine("甲", "http://www.alpha.com/", "二"),
        RuleLine("新", "http://new.com/", "三"),
        RuleLine("新", "http://new.com/", "四"),
    });
    EXPECT_EQ(Import(shared, true),
              (std::vector<A>{A::kReplaced, A::kAdded, A::kAdded, A::kAdded}));
    EXPECT_EQ(names_, (std::vector<std::string>{"甲", "甲(2)", "新", "新(2)"}));
    EXPECT_EQ(Stored(), RuleFileText({RuleLine("甲", "http://www.alpha.com/", "一"), kBeta, kGamma,
                                      RuleLine("甲(2)", "http://www.alpha.com/", "二"),
                                      RuleLine("新", "http://new.com/", "三"),
                                      RuleLine("新(2)", "http://new.com/", "四")}));
}

TEST_F(RuleImportTest, AFileThatCannotBeImportedSaysWhy) {
    const std::filesystem::path shared = folder_ / "shared.xml";
    // A fixed seed gives the same binary bytes on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string binary(2048, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    const std::string& good = DefaultRuleText();
    // Cut in a value of the twelfth rule: broken where its tag starts (values hold line breaks).
    const std::string cut = good.substr(0, good.find(Gbk("燃文小说")) + 20);
    // Counts the line breaks before the last '<' of the cut text, plus one. The broken line is
    // therefore the line where the cut tag starts, not where the text ends.
    const int cutTagLine =
        1 + static_cast<int>(std::count(cut.begin(), cut.begin() + cut.rfind('<'), '\n'));
    ASSERT_GT(cutTagLine, 14);
    // A real rule file, but too large: a value makes it one byte longer than allowed.
    std::string large = RuleFileText({"<大 网址=\"http://big.com/\" 章节列表正则表达式=\"\"/>"});
    // The 'x's go inside the empty value, just after its opening quote. Their count brings the
    // size to exactly kMaxImportFileBytes + 1: a 100-byte text gets kMaxImportFileBytes - 99 of
    // them.
    large.insert(large.find("\"\"/>") + 1, kMaxImportFileBytes + 1 - large.size(), 'x');
    using P = ImportFileProblem;
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nothing: no file
        P::Kind problem;
        int line = 0;
    };
    const Case cases[] = {
        {"missing", std::nullopt, P::kMissing},
        {"too large", large, P::kTooLarge},
        {"random binary", binary, P::kNotText},
        {"a zero byte behind the rules", good + std::string(1, '\0'), P::kNotText},
        {"empty", "", P::kBroken, 1},
        {"cut in a value", cut, P::kBroken, cutTagLine},
        {"a mismatched end tag", Gbk("<小说站点>\r\n\t<a>\r\n\t</b>\r\n</小说站点>"), P::kBroken,
         3},
        {"another kind of XML", "<html><body/></html>", P::kNotRuleFile},
        {"rules holding elements", Gbk("<小说站点><a 网址=\"x\"><b/></a></小说站点>"),
         P::kNotRuleFile},
        {"no rules", Gbk("<小说站点/>"), P::kNoRules},
        {"the rule file in UTF-8", GbkToUtf8(DefaultRuleText()), P::kUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed before each case, so the missing case finds no file and WriteNewFile
        // can create the others.
        std::filesystem::remove(shared);
        if (c.bytes) {
            ASSERT_TRUE(WriteNewFile(shared, *c.bytes));
        }
        const RulesToImport read = ReadRulesToImport(shared);
        ASSERT_TRUE(read.problem);
        EXPECT_EQ(read.problem->kind, c.problem);
        EXPECT_EQ(read.problem->line, c.line);
        EXPECT_TRUE(read.rules.empty());
    }
    EXPECT_EQ(ReadRulesToImport(folder_).problem->kind, P::kUnreadable);
    EXPECT_EQ(ReadRulesToImport("/dev/zero").problem->kind, P::kUnreadable);

    // One byte less is read.
    large.erase(large.find('x'), 1);
    std::filesystem::remove(shared);
    ASSERT_TRUE(WriteNewFile(shared, large));
    EXPECT_EQ(ReadRulesToImport(shared).rules.size(), 1u);
}

TEST_F(RuleImportTest, AnImportThatCannotBeWrittenChangesNothing) {
    const std::vector<DownloadRule> shared = Shared({RuleLine("丁", "http://delta.com/", "列丁")});
    {
        // The limit only lasts for this block, so the checks after it write normally.
        testing::FileSizeLimit limit(64);
        const ImportReport report = ImportRules(shared, {true}, file_);
        // A failed write reports no rules, and the check after the block shows the stored file was
        // not touched.
        EXPECT_EQ(report.status, ImportReport::kNotWritten);
        EXPECT_TRUE(report.rules.empty());
    }
    EXPECT_EQ(Stored(), own_);
    // Both a broken file and XML of another kind make the user's rule file unreadable. The import
    // then refuses, and neither file is overwritten.
    for (const std::string& unreadable : {std::string("broken <"), Gbk("<其他><a/></其他>")}) {
        Store(unreadable);
        EXPECT_EQ(ImportRules(shared, {true}, file_).status, ImportReport::kRuleFileUnreadable);
        EXPECT_EQ(Stored(), unreadable);
    }
    // Only two entries are left in the folder, so failed writes leave no temporary files behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);  // no leftovers
}

}  // namespace
}  // namespace lorvane
