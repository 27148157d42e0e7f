// Checks the built-in rule file that EnsureRuleFile writes on first start. It checks that parsing
// and writing that file gives back its bytes, and that the file holds twenty rules with fixed
// names, values and line-break endings. It also checks that each address is a site's home page and
// that every pattern compiles under PCRE2. Each test runs in the RuleFolderTest fixture, whose
// file_ is the rule file, and reads rules by 1-based index after EnsureRuleFile has run. The last
// test shows that EnsureRuleFile leaves any existing file untouched, even an empty or unparsable
// one. PCRE2_CODE_UNIT_WIDTH has to be defined before pcre2.h is included so that the 8-bit forms
// of calls such as pcre2_compile are selected.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>

#include "core/rules/rule_document.h"
#include "core/rules/rule_file.h"
#include "core/web/address.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

using DefaultRules = RuleFolderTest;

// The twenty rule names in file order, written as UTF-8 literals: entry i is the rule that
// ReadRule reaches with index i + 1, and each is passed through Gbk before it is compared with
// stored bytes.
constexpr const char* kDefaultNames[] = {
    "58看书",     "青豆小说",   "Freexs免费小说网",   "悠读文学", "零点看书",
    "蕃茄小说",   "吾读小说网", "2345小说（仅测试）", "紫幽阁",   "摘阅网",
    "52中文网",   "燃文小说",   "一本读全本小说网",   "爪机书屋", "顶点小说",
    "梅语小说网", "79小说网",   "笔下文学",           "笔趣阁",   "易读",
};

TEST_F(DefaultRules, ParseAndWriteGiveBackTheSameBytes) {
    const std::string& text = DefaultRuleText();
    std::optional<RuleDocument> document = ParseRuleDocument(text);
    ASSERT_TRUE(document);
    // Byte equality means the writer reproduces the built-in layout exactly, declaration and CRLF
    // line breaks included, so a first start followed by any change writes no layout differences.
    EXPECT_EQ(WriteRuleDocument(*document), text);
    // rfind with a start position of 0 can only match at 0, so this is a starts-with test on the
    // declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n", 0), 0u);
    EXPECT_TRUE(text.ends_with(Gbk("\r\n</小说站点>")));
    ASSERT_EQ(document->topLevel.size(), 1u);
    // The rules are the twenty children of the single top-level element, not top-level elements
    // themselves.
    EXPECT_EQ(document->topLevel[0].children.size(), 20u);
}

TEST_F(DefaultRules, FirstStartWritesTwentyRulesAndOnlyTheEighthCapturesPages) {
    EnsureRuleFile(file_);
    EXPECT_EQ(Stored(), DefaultRuleText());
    std::vector<std::string> names = ListRuleNames(file_);
    ASSERT_EQ(names.size(), 20u);
    // Names and kDefaultNames are 0-based while ReadRule is 1-based, so i == 7 is the eighth rule,
    // "2345小说（仅测试）". Its stored page-capture text is 真 and every other rule's is 假, and
    // PageCapture() agrees in each case.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(names[i], Gbk(kDefaultNames[i]));
        DownloadRule rule = ReadRule(i + 1, file_);
        EXPECT_EQ(rule.name, names[i]);
        EXPECT_EQ(rule.Field(RuleField::kPageCapture), Gbk(i == 7 ? "真" : "假"));
        EXPECT_EQ(rule.PageCapture(), i == 7);
    }
}

TEST_F(DefaultRules, TellingRulesHoldTheirValuesWordForWord) {
    EnsureRuleFile(file_);
    struct Case {
        int index;
        std::array<const char*, 5> fields;  // patterns and markers
    };
    // Rules 5 and 6 hold these same five values.
    const std::array<const char*, 5> lingdian = {
        R"re(<dd><a href="(.*?)">(.*?)</a></dd>)re", "<h1>(.*?)</h1>",
        R"re(<p>作\S*?者[：:](.*?)</p>)re", R"re(<div id="content">)re", "</div>"};
    const Case cases[] = {
        {5, lingdian},
        {6, lingdian},
        {11,
         {R"re(<li style=.*?><a.*?href=['"](.*?)["'].*?>(.*?)</a>.*?<a.*?href=['"](.*?)['"].*?>(.*?)</a>\s*?</li>)re",
          "<h1.*?>(.*?)</h1>\r", R"re(author=(.*?)")re", R"re(<div class="novel_content">)re",
          "</div>"}},
        {4,
         {R"re(<li><a href=".*?/(\d+?\..*?)" title="(.*?)" target="_blank">\2</a></li>)re",
          R"re(<meta property="og:novel:book_name" content="(.*?)"/>)re",
          R"re(<meta property="og:novel:author" content="(.*?)"/>)re",
          "<script>chap_1();</script></center>", R"re(<center class="bad")re"}},
        {8,
         {"<li .*?><a href=\"(.*?)\".*?>(.*?)</a></li>\r\n", "class=\"cur\">(.*?)</a></div>\r\n",
          R"re(作者：<a href="/author/.*?" target="_blank">(.*?)</a>)re",
          "正在玩命为您加载中，请稍后！", "上一章"}},
    };
    for (const Case& c : cases) {
        DownloadRule rule = ReadRule(c.index, file_);
        for (int k = 0; k < 5; ++k) {
            // The five expected values are compared with fields[1] through fields[5], so fields[0]
            // and any later field are not checked here. Rule 8's first value ends in "\r\n", which
            // the endings table below also lists.
            EXPECT_EQ(rule.fields[k + 1], Gbk(c.fields[k])) << "rule " << c.index << " field " << k;
        }
    }
}

TEST_F(DefaultRules, OnlyTheListedValuesEndInALineBreak) {
    EnsureRuleFile(file_);
    using F = RuleField;
    // Maps a rule index and field to the exact tail that must start at the value's first CR or LF.
    // For example, rule 9's title pattern must end in a lone "\r" and rule 8's in "\r\n". A pair
    // not listed must hold no line break at all.
    const std::map<std::pair<int, F>, std::string> endings = {
        {{7, F::kTitlePattern}, "\r\n"}, {{8, F::kListPattern}, "\r\n"},
        {{8, F::kTitlePattern}, "\r\n"}, {{9, F::kTitlePattern}, "\r"},
        {{10, F::kAuthorPattern}, "\r"}, {{11, F::kTitlePattern}, "\r"},
        {{12, F::kListPattern}, "\r"},   {{14, F::kTitlePattern}, "\r"},
        {{14, F::kAuthorPattern}, "\r"}, {{19, F::kTitlePattern}, "\r"},
        {{19, F::kAuthorPattern}, "\r"},
    };
    for (int index = 1; index <= 20; ++index) {
        DownloadRule rule = ReadRule(index, file_);
        for (int k = 0; k < kRuleFieldCount; ++k) {
            // F(k) casts the loop counter to the enum, so this walk covers every field only if
            // RuleField values run from 0 to kRuleFieldCount - 1.
            auto listed = endings.find({index, F(k)});
            std::string ending = listed == endings.end() ? "" : listed->second;
            const std::string& value = rule.fields[k];
            size_t breaks = value.find_first_of("\r\n");
            // Taking everything from the first break to the end means a break in the middle of a
            // value also shows up as a mismatch, not only a trailing one.
            std::string actual = breaks == std::string::npos ? "" : value.substr(breaks);
            EXPECT_EQ(actual, ending) << "rule " << index << " field " << k;
        }
    }
}

TEST_F(DefaultRules, AddressesAreHomePagesAndYiduIsLast) {
    EnsureRuleFile(file_);
    std::vector<std::string> sites = ListRuleSites(file_);
    ASSERT_EQ(sites.size(), 20u);
    for (int index = 1; index <= 20; ++index) {
        const std::string address = ReadRule(index, file_).Field(RuleField::kAddress);
        EXPECT_TRUE(address.starts_with("http://") || address.starts_with("https://")) << address;
        EXPECT_EQ(PathOfAddress(address), "/") << address;
        // Rebuilding the address from its scheme, the listed site and "/" checks that
        // ListRuleSites gives the bare host with no scheme, path or trailing slash.
        EXPECT_EQ(address,
                  (address.starts_with("https") ? "https://" : "http://") + sites[index - 1] + "/");
    }
    // FindRuleForAddress takes a site, not an address, and returns a 0-based position, so 19 is
    // the twentieth and last rule. The upper-case host and the path still reach it, because
    // SiteOfAddress reduces the address before the lookup.
    EXPECT_EQ(FindRuleForAddress(SiteOfAddress("http://WWW.yiduxs.net/book/12/"), file_), 19);
}

// The chapter list fetch runs these through PCRE2 in UTF mode, ignoring case.
TEST_F(DefaultRules, EveryPatternCompiles) {
    EnsureRuleFile(file_);
    for (int index = 1; index <= 20; ++index) {
        DownloadRule rule = ReadRule(index, file_);
        for (RuleField field :
             {RuleField::kListPattern, RuleField::kTitlePattern, RuleField::kAuthorPattern}) {
            // Patterns are stored in the file's encoding and converted to UTF-8 first, because
            // PCRE2_UTF rejects input that is not valid UTF-8.
            std::string pattern = GbkToUtf8(rule.Field(field));
            int error = 0;
            PCRE2_SIZE offset = 0;
            pcre2_code* code = pcre2_compile(
                reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr);
            // A null code means the compile failed, and offset then holds where. pcre2_code_free
            // does nothing with null, so the free is unconditional.
            EXPECT_NE(code, nullptr) << pattern << " at " << offset;
            pcre2_code_free(code);
        }
    }
}

TEST_F(DefaultRules, AnExistingFileIsNeverReplaced) {
    // An empty file, an unparsable one and a rule-less file from RuleFileText all stay as they
    // are, so only a missing file makes EnsureRuleFile write the defaults.
    for (std::string existing : {std::string(), std::string("broken <"), RuleFileText({})}) {
        Store(existing);
        EnsureRuleFile(file_);
        EXPECT_EQ(Stored(), existing);
    }
}

}  // namespace
}  // namespace lorvane
