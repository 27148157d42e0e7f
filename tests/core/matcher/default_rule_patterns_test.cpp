// The patterns of the rules that ship with the program must all be accepted by the matcher.
#include <gtest/gtest.h>

#include "core/matcher/pattern_matcher.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

class DefaultRulePatterns : public RuleFolderTest {};

TEST_F(DefaultRulePatterns, EveryPatternCompiles) {
    EnsureRuleFile(file_);
    ASSERT_EQ(ListRuleNames(file_).size(), 20u);
    PatternMatcher matcher;
    for (int index = 1; index <= 20; ++index) {
        DownloadRule rule = ReadRule(index, file_);
        for (RuleField field :
             {RuleField::kListPattern, RuleField::kTitlePattern, RuleField::kAuthorPattern}) {
            const std::string& pattern = rule.Field(field);
            SCOPED_TRACE(GbkToUtf8(rule.name) + ": " + GbkToUtf8(pattern));
            ASSERT_FALSE(pattern.empty());
            EXPECT_TRUE(matcher.Search(pattern, Gbk("<html>作者：某人</html>")));
            EXPECT_EQ(matcher.PatternText(), pattern);
        }
    }
}

}  // namespace
}  // namespace lorvane
