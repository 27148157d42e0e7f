/*
 * Tests PatternMatcher on GBK pages. Search compiles a pattern and collects every match, or only
 * the first when not global. MatchCount, MatchText, GroupCount, GroupText, PatternText and
 * ReplaceMatches then read that result, with 1-based match and group numbers and empty text when a
 * number is out of range. A refused pattern clears the previous result and reports ErrorMessage,
 * ErrorPosition and a Chinese ErrorText. A search that exceeds the backtracking limit still
 * returns true but reports HitLimit and hands out no matches.
 */
#include "core/matcher/pattern_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"

namespace lorvane {
namespace {

// Every match's whole text, back in UTF-8 so failures read well.
std::vector<std::string> MatchTexts(const PatternMatcher& matcher) {
    // Match numbers run from 1 to MatchCount inclusive.
    std::vector<std::string> texts;
    for (int i = 1; i <= matcher.MatchCount(); ++i)
        texts.push_back(GbkToUtf8(matcher.MatchText(i)));
    return texts;
}

// multiline and global default to on; only the last cases turn them off.
struct FeatureCase {
    const char* feature;
    const char* pattern;  // UTF-8, turned into GBK like everything a rule holds
    const char* subject;
    std::vector<std::string> matches;
    bool multiline = true;
    bool global = true;
};

TEST(PatternMatcher, OffersEveryFeatureTheRulesUse) {
    // Several expectations come from GBK-aware matching. \d and \s are ASCII only, so the
    // full-width digit and space are not matched. A CRLF is one line end, so "a\r\n\r\nb\n\nc"
    // yields two empty lines, not three. In "甲x乙", x* gives an empty match before 甲, then "x",
    // then empty matches before 乙 and at the end, always stepping over both bytes of a character.
    // "aaaaa" gives two "aa" matches, and the fifth a is left over.
    const FeatureCase cases[] = {
        {"CJK and full-width literals", "作者：(.*?)<", "<p>作者：张三</p>", {"作者：张三<"}},
        {"a character whose second byte is a backslash", "螅.", "螅x螅", {"螅x"}},
        {"pattern ending in a carriage return",
         "书名：.*?\r",
         "书名：甲\r\n书名：乙\n",
         {"书名：甲\r"}},
        {"pattern ending in a line break",
         "<li>.*?</li>\r\n",
         "<li>a</li>\r\n<li>b</li>\n<li>c</li>\r\n",
         {"<li>a</li>\r\n", "<li>c</li>\r\n"}},
        {"dot stops at a line feed", "<h1>.*?</h1>", "<h1>甲\n乙</h1><h1>丙</h1>", {"<h1>丙</h1>"}},
        {"dot takes a carriage return", "a.b", "a\rb", {"a\rb"}},
        {"lazy quantifiers", "<b>.+?</b>", "<b>1</b><b>2</b>", {"<b>1</b>", "<b>2</b>"}},
        {"greedy quantifiers", "<b>.*</b>", "<b>1</b><b>2</b>", {"<b>1</b><b>2</b>"}},
        {"optional", "colou?r", "color colour", {"color", "colour"}},
        {"class with CJK characters", "作者[:：]", "作者:甲 作者：乙", {"作者:", "作者："}},
        {"class with both quotes", "=['\"].*?['\"]", "='a' =\"b\"", {"='a'", "=\"b\""}},
        {"negated class", "[^<>]+", "<a>甲乙</a>", {"a", "甲乙", "/a"}},
        {"\\d is an ASCII digit", "\\d+", "第12章３", {"12"}},
        {"\\s is ASCII white space",
         "a\\sb",
         "a b|a\tb|a\rb|a\nb|a\fb|a\vb|a　b",
         {"a b", "a\tb", "a\rb", "a\nb", "a\fb", "a\vb"}},
        {"\\S", "\\S+", "甲 乙\t丙", {"甲", "乙", "丙"}},
        {"\\W takes quotes and CJK", "\\W", "a\"甲_", {"\"", "甲"}},
        {"escaped metacharacters", "a\\.b\\?", "a.b? axb?", {"a.b?"}},
        {"alternation", "(猫|狗)", "猫狗鸟", {"猫", "狗"}},
        {"back-reference",
         "<a href=\"(.*?)\" title=\"(.*?)\">\\2</a>",
         "<a href=\"1\" title=\"甲\">甲</a><a href=\"2\" title=\"乙\">丙</a>",
         {"<a href=\"1\" title=\"甲\">甲</a>"}},
        {"case folding by default", "</A><BR>", "</a><br>", {"</a><br>"}},
        {"^ and $ per line", "^甲.*$", "甲1\n乙\n甲2", {"甲1", "甲2"}},
        {"^ and $ at CRLF line ends",
         "^第(\\d+)章$",
         "第1章\r\n第2章\r\nx第3章",
         {"第1章", "第2章"}},
        {"^ and $ at CR line ends", "^甲.$", "甲1\r甲2\r", {"甲1", "甲2"}},
        {"a CRLF is one line end", "^$", "a\r\n\r\nb\n\nc", {"", ""}},
        {"anchors in classes, escapes and comments are literal",
         "[$^]\\^\\$\\Q^$\\E(?#^$)\\p{^Lu}",
         "^^$^$a",
         {"^^$^$a"}},
        {"alternatives at the top level", "甲|乙\\d", "甲乙1", {"甲", "乙1"}},
        {"a quoted run to the end", "a\\Q|)", "a|)", {"a|)"}},
        {"options at the start of the pattern", "(*NOTEMPTY)x*", "ax", {"x"}},
        {"escaped letters without a meaning", "\\i\\y\\j", "iyj", {"iyj"}},
        {"back-reference to a group that took no part", "(?:(甲)|乙)\\1丙", "乙丙", {"乙丙"}},
        {"^ and $ of the subject", "^甲.$", "甲1\n甲2", {}, false},
        {"$ is the very end without multiline", "甲.$", "甲1\n", {}, false},
        {"global, non-overlapping", "aa", "aaaaa", {"aa", "aa"}},
        {"not global", "aa", "aaaaa", {"aa"}, true, false},
        {"empty matches step over whole characters", "x*", "甲x乙", {"", "x", "", ""}},
        {"\\u escapes", "[\\u4e00-\\u9fa5]+", "ab中文cd", {"中文"}},
    };
    // One matcher is reused across all the cases, so each Search must replace the previous result
    // entirely.
    PatternMatcher matcher;
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.feature);
        // The sixth argument, the quote-marker switch, stays off. HitLimit staying false shows
        // that none of these cases comes near the limit.
        ASSERT_TRUE(
            matcher.Search(Gbk(c.pattern), Gbk(c.subject), false, c.multiline, c.global, false));
        EXPECT_EQ(MatchTexts(matcher), c.matches);
        EXPECT_FALSE(matcher.HitLimit());
    }
}

TEST(PatternMatcher, CaseSensitiveSwitch) {
    PatternMatcher matcher;
    // A true third argument makes the search case-sensitive, so only the upper-case tag matches.
    ASSERT_TRUE(matcher.Search("</A>", "</a></A>", true));
    EXPECT_EQ(MatchTexts(matcher), std::vector<std::string>{"</A>"});
}

TEST(PatternMatcher, ChapterLinksByMatchAndGroup) {
    PatternMatcher matcher;
    std::string page = Gbk(
        "<dl><dd><a href=\"1.html\">第一章</a></dd>\r\n<dd><a href=\"2.html\">第二章</a></dd>\r\n"
        "<dd><a href=\"3.html\">第三章 终</a></dd></dl>");
    ASSERT_TRUE(matcher.Search(Gbk("<dd><a href=\"(.*?)\">(.*?)</a></dd>"), page));
    ASSERT_EQ(matcher.MatchCount(), 3);
    EXPECT_EQ(matcher.GroupCount(), 2);
    const char* titles[] = {"第一章", "第二章", "第三章 终"};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(matcher.GroupText(k, 1), std::to_string(k) + ".html");
        EXPECT_EQ(matcher.GroupText(k, 2), Gbk(titles[k - 1]));
    }
    // Match 0, a match past the count, group 0, a group beyond GroupCount and negative numbers all
    // give empty text; group 0 is not the whole match.
    for (auto [match, group] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
        EXPECT_EQ(matcher.GroupText(match, group), "") << match << "," << group;
    }
    EXPECT_EQ(matcher.MatchText(4), "");
}

TEST(PatternMatcher, PageWithoutMatchStillSucceeds) {
    PatternMatcher matcher;
    // The dot stops at the line feed, so nothing matches, yet the search succeeds. GroupCount then
    // reads 0 rather than the pattern's one group.
    ASSERT_TRUE(matcher.Search("<h1>(.*?)</h1>", "<h1>split\n heading</h1>"));
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_EQ(matcher.GroupCount(), 0);
    EXPECT_EQ(matcher.GroupText(1, 1), "");
    EXPECT_FALSE(matcher.HitLimit());
}

TEST(PatternMatcher, LowerCaseClosingTagsUnderDefaultSwitches) {
    PatternMatcher matcher;
    ASSERT_TRUE(
        matcher.Search("<a href='(.*?)' >(.*?)</A><BR>", Gbk("<a href='7.html' >第七章</a><br>")));
    ASSERT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.GroupText(1, 2), Gbk("第七章"));
}

TEST(PatternMatcher, QuoteMarkerOnlyWhenAsked) {
    std::string pattern = Gbk("href=#引号(.*?)#引号");
    std::string page = Gbk("href=\"a.html\" href=#引号b.html#引号");
    PatternMatcher matcher;
    // With the sixth argument true, each #引号 in the pattern becomes a double quote before
    // compiling, and PatternText reports the rewritten pattern. Without it the marker is literal
    // text.
    ASSERT_TRUE(matcher.Search(pattern, page, false, true, true, true));
    EXPECT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.GroupText(1, 1), "a.html");
    EXPECT_EQ(matcher.PatternText(), "href=\"(.*?)\"");

    ASSERT_TRUE(matcher.Search(pattern, page));
    EXPECT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.GroupText(1, 1), "b.html");
    EXPECT_EQ(matcher.PatternText(), pattern);
}

TEST(PatternMatcher, RefusedPatternLeavesNothing) {
    PatternMatcher matcher;
    ASSERT_TRUE(matcher.Search("(a)", "a"));
    // Each refused pattern also wipes the previous good result, including what ReplaceMatches
    // would produce.
    for (const char* bad : {"(a", "a)", "[a", "a{2,1}", "\\", "a\\", "(?<n>a)(?<n>b)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(matcher.Search(bad, "a"));
        EXPECT_EQ(matcher.MatchCount(), 0);
        EXPECT_EQ(matcher.GroupCount(), 0);
        EXPECT_EQ(matcher.GroupText(1, 1), "");
        EXPECT_EQ(matcher.MatchText(1), "");
        EXPECT_EQ(matcher.PatternText(), "");
        EXPECT_EQ(matcher.ReplaceMatches("x"), "");
    }
    // A matcher that has never searched reads as empty too.
    EXPECT_EQ(PatternMatcher().PatternText(), "");
    EXPECT_EQ(PatternMatcher().ReplaceMatches("x"), "");
}

TEST(PatternMatcher, GroupOutsideTheMatchedAlternativeIsEmpty) {
    PatternMatcher matcher;
    ASSERT_TRUE(matcher.Search(Gbk("(甲)|(乙)"), Gbk("乙")));
    ASSERT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.GroupCount(), 2);
    EXPECT_EQ(matcher.GroupText(1, 1), "");
    EXPECT_EQ(matcher.GroupText(1, 2), Gbk("乙"));
}

TEST(PatternMatcher, CatastrophicPatternEndsAtTheLimit) {
    PatternMatcher matcher;
    std::string subject = "ok " + std::string(5000, 'a') + "!";
    // (a+)+ ahead of a $ that cannot match before the "!" backtracks exponentially. The limit ends
    // the search, and Search still returns true.
    ASSERT_TRUE(matcher.Search("(a+)+$|ok", subject));
    EXPECT_TRUE(matcher.HitLimit());
    // Matches found before the limit are not handed out: the search ends like one without match.
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_EQ(matcher.GroupText(1, 1), "");

    // Without the nested quantifier the same subject fails quickly, within the limit.
    ASSERT_TRUE(matcher.Search("(a+)$", subject));
    EXPECT_FALSE(matcher.HitLimit());
    EXPECT_EQ(matcher.MatchCount(), 0);
}

// Each match here costs about a million steps, well under the limit for one match, so only a limit
// on the whole search stops it; without one this page takes some twenty seconds.
TEST(PatternMatcher, TheLimitBoundsTheWholeSearch) {
    // 953 runs of 20 a's and an X: every run pays the costly first alternative before a*X matches,
    // so together they exceed the limit for the whole search.
    std::string page;
    while (page.size() < 20'000) page += std::string(20, 'a') + "X";
    PatternMatcher matcher;
    ASSERT_TRUE(matcher.Search("(?:(a+)+b|a*X)", page));
    EXPECT_TRUE(matcher.HitLimit());
    EXPECT_EQ(matcher.MatchCount(), 0);
    // After the limit, ReplaceMatches returns empty text, not the subject unchanged.
    EXPECT_EQ(matcher.ReplaceMatches("-"), "");
}

// The limit leaves room for the heaviest shipped pattern over a chapter list as large as a fetch
// ever hands over.
TEST(PatternMatcher, AHugeChapterListStaysUnderTheLimit) {
    std::string item =
        Gbk("<li style=\"w\"><a class=\"c\" href='/b/1.html' title=\"t\">第一章 风起</a> <a "
            "href=\"/b/2.html\">第二章 云涌</a> </li>\r\n<p>简介：少年离家远行</p>\r\n");
    std::string page;
    while (page.size() + item.size() <= kMaxBodyBytes) page += item;
    const int items = static_cast<int>(page.size() / item.size());
    PatternMatcher matcher;
    ASSERT_TRUE(
        matcher.Search("<li style=.*?><a.*?href=['\"](.*?)[\"'].*?>(.*?)</a>.*?<a.*?"
                       "href=['\"](.*?)['\"].*?>(.*?)</a>\\s*?</li>",
                       page));
    EXPECT_FALSE(matcher.HitLimit());
    EXPECT_EQ(matcher.MatchCount(), items);
}

// "\C" would match single bytes and split characters; here it is the letter C.
TEST(PatternMatcher, BackslashCIsTheLetterNotAByte) {
    PatternMatcher matcher;
    // Also behind a property escape the engine takes for letters ("\p{" without its "}", or
    // with an escape inside), where the rewriting of the pattern copies the rest as it is.
    for (const char* pattern : {"|\\C", "\\p{20|\\C", "\\p{\\C}|\\C"}) {
        // A split GBK character would read back as "?", so no match may be "?".
        ASSERT_TRUE(matcher.Search(pattern, Gbk("中C"))) << pattern;
        for (int match = 1; match <= matcher.MatchCount(); ++match) {
            EXPECT_NE(matcher.MatchText(match), "?") << pattern << " " << match;
        }
        EXPECT_LE(matcher.MatchCount(), 5) << pattern;
    }
    // Inside a class, \C is the letter too, so only the C matches.
    ASSERT_TRUE(matcher.Search("[\\C]", Gbk("中C")));
    EXPECT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.MatchText(1), "C");
}

TEST(PatternMatcher, NamesWhatWentWrongInTheEnginesWords) {
    PatternMatcher matcher;
    EXPECT_FALSE(matcher.Search(Gbk("作者：(.*?"), "a"));
    EXPECT_EQ(matcher.ErrorMessage(), "missing closing parenthesis");
    EXPECT_EQ(matcher.ErrorPosition(), 8);  // in characters, not bytes: just past the end
    EXPECT_FALSE(matcher.Search("a{2,1}", "a"));
    EXPECT_NE(matcher.ErrorMessage(), "");
    EXPECT_EQ(matcher.ErrorPosition(), 6);

    ASSERT_TRUE(matcher.Search("(a+)+$|ok", "ok " + std::string(5000, 'a') + "!"));
    EXPECT_EQ(matcher.ErrorMessage(), "match limit exceeded");
    // The limit is reported through the same fields although Search returned true; the position is
    // 0 because no place in the pattern is at fault.
    EXPECT_EQ(matcher.ErrorPosition(), 0);

    // A search that runs clears them.
    ASSERT_TRUE(matcher.Search("(a)", "b"));
    EXPECT_EQ(matcher.ErrorMessage(), "");
    EXPECT_EQ(matcher.ErrorPosition(), 0);
}

TEST(PatternMatcher, SaysWhatWentWrongInChinese) {
    struct Case {
        const char* pattern;
        const char* words;  // UTF-8
    };
    const Case cases[] = {
        {"作者：(.*?", "缺少右括号 )"},
        {"a)", "多了一个右括号 )，前面没有与它配对的左括号"},
        {"[a-", "缺少右方括号 ]"},
        {"a{2,1}", "{} 里的次数前大后小"},
        {"*a", "*、+、? 或 {} 前面没有可以重复的内容"},
        {"(a)\\2", "引用了不存在的分组"},
        {"(?<=a+)b", "后行断言 (?<= 或 (?<! 里的内容长度必须固定"},
        {"a\\", "末尾有一个单独的反斜杠 \\"},
    };
    PatternMatcher matcher;
    for (const Case& c : cases) {
        EXPECT_FALSE(matcher.Search(Gbk(c.pattern), "a"));
        EXPECT_EQ(GbkToUtf8(matcher.ErrorText()), c.words) << c.pattern;
    }
    // A fault without words of its own is named generally, with the engine's words.
    EXPECT_FALSE(matcher.Search("(?<n>a)(?<n>b)", "ab"));
    EXPECT_EQ(GbkToUtf8(matcher.ErrorText()), "两个分组用了同一个名称");
    EXPECT_FALSE(matcher.Search("(*NOSUCHVERB)a", "a"));
    // Faults without a translation wrap the engine's message, so the expectation is built from
    // ErrorMessage rather than fixing the engine's wording.
    EXPECT_EQ(GbkToUtf8(matcher.ErrorText()), "写法有误（" + matcher.ErrorMessage() + "）");

    ASSERT_TRUE(matcher.Search("(a+)+$|ok", "ok " + std::string(5000, 'a') + "!"));
    EXPECT_EQ(GbkToUtf8(matcher.ErrorText()), "匹配时回溯太多，超过了限制");
    // A search that runs normally clears ErrorText as well.
    ASSERT_TRUE(matcher.Search("(a)", "b"));
    EXPECT_EQ(matcher.ErrorText(), "");
}

TEST(PatternMatcher, InvalidGbkBytesDoNotDerailTheSearch) {
    // A lead byte with a bad trail byte, a lone 0xFF, and a lead byte that ends the subject.
    std::string subject = Gbk("第") + "\x81" + "0" + Gbk("章") + "\xFF" + Gbk("节") + "\x81";
    PatternMatcher matcher;
    ASSERT_TRUE(matcher.Search(Gbk("章(.)节(.)"), subject));
    ASSERT_EQ(matcher.MatchCount(), 1);
    // Each invalid sequence counts as one character and reads back as "?".
    EXPECT_EQ(matcher.GroupText(1, 1), "?");
    EXPECT_EQ(matcher.GroupText(1, 2), "?");
    // A lead byte with a bad trail byte is one character, and the "0" after it still matches on
    // its own.
    ASSERT_TRUE(matcher.Search(Gbk("第.0章"), subject));
    EXPECT_EQ(matcher.MatchCount(), 1);
    // Invalid bytes in the pattern are refused or matched, never a crash.
    matcher.Search("\x81(\xFF", subject);
    // The lengths are passed, so the embedded NUL is matched as a byte rather than ending the
    // text.
    matcher.Search(std::string("a\0b", 3), std::string("a\0b", 3));
    EXPECT_EQ(matcher.MatchCount(), 1);
}

TEST(PatternMatcher, ReplacesMatchesWithGroupReferences) {
    PatternMatcher matcher;
    std::string subject = Gbk("1章 2章");
    ASSERT_TRUE(matcher.Search(Gbk("(\\d)章"), subject));
    // $1 and ${1} insert group 1, and $$ gives a literal dollar. Text between and after matches is
    // copied unchanged.
    EXPECT_EQ(matcher.ReplaceMatches(Gbk("第$1章")), Gbk("第1章 第2章"));
    EXPECT_EQ(matcher.ReplaceMatches("${1}$$"), "1$ 2$");
    EXPECT_EQ(matcher.ReplaceMatches("[$2]"), "[] []");  // a group the pattern lacks
    EXPECT_EQ(matcher.ReplaceMatches("${1"), "");        // malformed
    // Not global: only the first match is replaced, and the rest of the subject is copied as it
    // is.
    ASSERT_TRUE(matcher.Search(Gbk("(\\d)章"), subject, false, true, false));
    EXPECT_EQ(matcher.ReplaceMatches(Gbk("第$1章")), Gbk("第1章 2章"));
    // A long replacement makes the output outgrow its first buffer.
    std::string longText(500, 'x');
    // The last search was not global, so only the first match becomes the 500 x's, which is more
    // than the output's first buffer holds.
    EXPECT_EQ(matcher.ReplaceMatches(longText), longText + Gbk(" 2章"));
}

}  // namespace
}  // namespace lorvane
