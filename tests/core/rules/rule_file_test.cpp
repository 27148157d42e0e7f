/*
 * Tests the rule file operations: listing names and sites, reading, updating, adding and deleting
 * rules by 1-based index, finding a rule by site, and checking why a file gives no rules. It also
 * tests the RuleDocument parser, writer and path selection beneath them. The fixture stores a
 * three-rule file before each test, so most expectations compare Stored() with three_ or with a
 * RuleFileText built from the same lines. The reader tolerates hand-written XML, and the first
 * write re-lays it in the writer's layout. Writes replace the file through a new file that is
 * renamed, and a missing, broken or unwritable file reads as no rules and is never rewritten. Fuzz
 * tests with fixed seeds check that whatever parses, or whatever CanStoreName and CanStoreValue
 * accept, reads back equal after it is written.
 */
#include "core/rules/rule_file.h"

#include <algorithm>
#include <climits>
#include <random>

#include "core/rules/rule_document.h"
#include "core/web/address.h"
#include "support/file_size_limit.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

using testing::FileSizeLimit;

// A rule with all seven fields; its content markers are stored as entities, so the values read are
// "<p>" and "</p>".
constexpr const char* kFirstLine =
    R"(<一 网址="http://www.one.com/" 章节列表正则表达式="L1" 小说名正则表达式="T1" 作者正则表达式="A1" 章节内容左侧="&lt;p&gt;" 章节内容右侧="&lt;/p&gt;" 页面抓取="假"/>)";
// Lacks three fields, 页面抓取 among them.
constexpr const char* kSecondLine =
    R"(<2345小说（仅测试） 网址="https://two.com/" 章节列表正则表达式="L2" 章节内容左侧="x" 章节内容右侧="y"/>)";
// The only one of the three rules whose page capture is 真, so it is the one whose PageCapture() is
// true.
constexpr const char* kThirdLine =
    R"(<58看书 网址="http://three.com/" 章节列表正则表达式="L3" 小说名正则表达式="T3" 作者正则表达式="A3" 章节内容左侧="x" 章节内容右侧="y" 页面抓取="真"/>)";

// Keeps the text stored at setup in three_, so a test can check that a refused or no-op change
// left the file byte for byte as it was.
class RuleFileTest : public RuleFolderTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, before Store writes to file_.
        RuleFolderTest::SetUp();
        three_ = RuleFileText({kFirstLine, kSecondLine, kThirdLine});
        Store(three_);
    }

    // Builds a change that sets only one field. The byte-exact checks show that the fields and the
    // name it leaves unset stay unchanged in the file.
    RuleChange FieldChange(RuleField field, std::string value) {
        RuleChange change;
        change.fields[static_cast<int>(field)] = std::move(value);
        return change;
    }

    RuleChange NameChange(std::string name) {
        RuleChange change;
        change.name = std::move(name);
        return change;
    }

    // Lists the file names in the fixture folder, used to show that a failed write leaves no
    // temporary file beside the rule file.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            entries.push_back(entry.path().filename());
        }
        return entries;
    }

    std::string three_;
};

TEST_F(RuleFileTest, ReaderAcceptsHandWrittenFiles) {
    // LF line breaks, comments, a declaration of another shape, spaces around "=", a single-quoted
    // value, raw line breaks in a value, entities that are not the writer's, an explicit end tag.
    Store(
        Gbk("<?xml version='1.0'?>\n<!-- 手写 -->\n<!DOCTYPE 小说站点>\n<小说站点>\n"
            "  <!-- 第一条 -->\n"
            "  <58看书\n     网址 = 'http://a.com/'\t作者正则表达式=\"x&amp;y&nbsp;&#13;&lt;\"\n"
            "     小说名正则表达式=\"line1\nline2\r\" />\n"
            "  <52中文网 网址=\"http://b.com/\"></52中文网>\n"
            "</小说站点>\n<!-- 结束 -->\n"));
    // Comments, the DOCTYPE and the explicit end tag give no rules, so only the two elements are
    // listed.
    EXPECT_EQ(ListRuleNames(file_), (std::vector<std::string>{Gbk("58看书"), Gbk("52中文网")}));
    DownloadRule rule = ReadRule(1, file_);
    EXPECT_EQ(rule.Field(RuleField::kAddress), "http://a.com/");
    // Only the predefined entities are decoded: "x&amp;y&nbsp;&#13;&lt;" reads as
    // "x&y&nbsp;&#13;<", keeping the other two entities as literal text.
    EXPECT_EQ(rule.Field(RuleField::kAuthorPattern), "x&y&nbsp;&#13;<");
    // A raw LF and CR inside a quoted value are kept as they are rather than folded into spaces.
    EXPECT_EQ(rule.Field(RuleField::kTitlePattern), "line1\nline2\r");
    EXPECT_EQ(ReadRule(2, file_).Field(RuleField::kAddress), "http://b.com/");

    // The first change re-lays the file in the writer's layout and drops the comments.
    ASSERT_TRUE(UpdateRule(2, FieldChange(RuleField::kAddress, "http://c.com/"), file_));
    // The rewrite escapes the ampersands of the kept entities, so "&nbsp;" is written as
    // "&amp;nbsp;", while the value's raw CR and LF are written raw. The single quotes, the spaces
    // around "=" and the comments are gone.
    EXPECT_EQ(Stored(), RuleFileText({"<58看书 网址=\"http://a.com/\" "
                                      "作者正则表达式=\"x&amp;y&amp;nbsp;&amp;#13;&lt;\" "
                                      "小说名正则表达式=\"line1\nline2\r\"/>",
                                      "<52中文网 网址=\"http://c.com/\"/>"}));
}

TEST_F(RuleFileTest, ValuesSurviveEscapingAndLineBreakEndings) {
    // Mixes every character the writer escapes with a tab and a literal "&amp;", which must be
    // stored as "&amp;amp;" to read back as itself.
    const std::string awkward = Gbk("引\"号'撇&和<小>大\t&amp;");
    ASSERT_TRUE(UpdateRule(1, FieldChange(RuleField::kListPattern, awkward), file_));
    ASSERT_TRUE(UpdateRule(1, FieldChange(RuleField::kTitlePattern, "<h1>\r"), file_));
    ASSERT_TRUE(UpdateRule(1, FieldChange(RuleField::kAuthorPattern, "<p>\r\n"), file_));
    DownloadRule rule = ReadRule(1, file_);
    EXPECT_EQ(rule.Field(RuleField::kListPattern), awkward);
    EXPECT_EQ(rule.Field(RuleField::kTitlePattern), "<h1>\r");
    EXPECT_EQ(rule.Field(RuleField::kAuthorPattern), "<p>\r\n");
    // Quote, apostrophe, ampersand, less-than and greater-than are written as entities, while tab,
    // CR and LF are written raw. The three attributes stay in the file's order.
    EXPECT_NE(Stored().find(Gbk("章节列表正则表达式=\"引&quot;号&apos;撇&amp;和&lt;小&gt;大\t"
                                "&amp;amp;\" 小说名正则表达式=\"&lt;h1&gt;\r\" "
                                "作者正则表达式=\"&lt;p&gt;\r\n\"")),
              std::string::npos);
}

TEST_F(RuleFileTest, RulesWithDigitsAndFullWidthNamesAreRenamed) {
    // Names that begin with digits or hold full-width brackets are accepted, and a rename keeps
    // every attribute and its order.
    ASSERT_TRUE(UpdateRule(2, NameChange(Gbk("2345小说（改）")), file_));
    ASSERT_TRUE(UpdateRule(3, NameChange(Gbk("58看书网")), file_));
    EXPECT_EQ(
        Stored(),
        RuleFileText(
            {kFirstLine,
             R"(<2345小说（改） 网址="https://two.com/" 章节列表正则表达式="L2" 章节内容左侧="x" 章节内容右侧="y"/>)",
             R"(<58看书网 网址="http://three.com/" 章节列表正则表达式="L3" 小说名正则表达式="T3" 作者正则表达式="A3" 章节内容左侧="x" 章节内容右侧="y" 页面抓取="真"/>)"}));
}

TEST_F(RuleFileTest, MissingAttributesAreNotCreated) {
    // Rule 2 has neither of these attributes: both updates succeed but write nothing new, so the
    // file stays three_ and rule 2's PageCapture() stays false.
    ASSERT_TRUE(UpdateRule(2, FieldChange(RuleField::kPageCapture, Gbk("真")), file_));
    ASSERT_TRUE(UpdateRule(2, FieldChange(RuleField::kTitlePattern, "T2"), file_));
    EXPECT_EQ(Stored(), three_);
    EXPECT_FALSE(ReadRule(2, file_).PageCapture());
    EXPECT_TRUE(ReadRule(3, file_).PageCapture());
}

TEST_F(RuleFileTest, DeletingTheFirstOfThreeKeepsTheOthersInOrder) {
    // Only the first element and its line go, and the remaining two keep their bytes and order.
    EXPECT_TRUE(DeleteRule(1, file_));
    EXPECT_EQ(Stored(), RuleFileText({kSecondLine, kThirdLine}));
}

TEST_F(RuleFileTest, IndexesOutsideTheListSelectNothing) {
    // 0, -1, one past the last rule and INT_MAX each read as a rule with an empty name and empty
    // fields. UpdateRule returns true and DeleteRule returns false, and in both cases the file
    // stays three_.
    for (int index : {0, -1, 4, INT_MAX}) {
        DownloadRule rule = ReadRule(index, file_);
        EXPECT_EQ(rule.name, "");
        EXPECT_EQ(rule.fields, (std::array<std::string, kRuleFieldCount>{}));
        EXPECT_FALSE(rule.PageCapture());
        EXPECT_TRUE(UpdateRule(index, NameChange("x"), file_)) << index;
        EXPECT_FALSE(DeleteRule(index, file_)) << index;
        EXPECT_EQ(Stored(), three_);
    }
}

TEST_F(RuleFileTest, AddRuleAppendsAllSevenFieldsInOrder) {
    // The rules go into a self-closing empty root.
    Store(Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点/>"));
    DownloadRule rule;
    rule.name = Gbk("新规则");
    rule.Field(RuleField::kAddress) = "http://new.com/";
    rule.Field(RuleField::kContentLeft) = "<div>";
    rule.Field(RuleField::kPageCapture) = Gbk("假");
    // AddRule writes all seven attributes in a fixed order, including empty ones, with "<" in the
    // content marker escaped.
    EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kAdded);
    // A name that reads like a path step still gets its own attributes.
    rule.name = "@1";
    EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kAdded);
    const char* added =
        R"( 网址="http://new.com/" 章节列表正则表达式="" 小说名正则表达式="" 作者正则表达式="" 章节内容左侧="&lt;div&gt;" 章节内容右侧="" 页面抓取="假"/>)";
    // Both added elements carry the same attributes, so a name such as "@1" is written as a plain
    // element name.
    EXPECT_EQ(Stored(), RuleFileText({std::string("<新规则") + added, std::string("<@1") + added}));

    EXPECT_TRUE(DeleteRule(1, file_));
    EXPECT_TRUE(DeleteRule(1, file_));
    // Deleting both rules gives back the self-closing empty root exactly, so a root with no
    // children is written as "<…/>".
    EXPECT_EQ(Stored(), Gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点/>"));
}

TEST_F(RuleFileTest, AddRuleRefusesNamesInUseAndNamesTheFileCannotHold) {
    DownloadRule rule;
    rule.name = Gbk("58看书");
    // A name already in the file is refused with kNameInUse and nothing is written.
    EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kNameInUse);
    for (std::string name : {std::string(), std::string("a b"), std::string("a\tb"),
                             std::string("a\nb"), std::string("/a"), std::string("?a"),
                             std::string("!a"), std::string("a\x81"), std::string("a\0b", 3)}) {
        // Names that are empty, hold a space, tab or LF, start with "/", "?" or "!", end in a lone
        // 0x81 byte, or hold a zero byte are refused by both AddRule and UpdateRule.
        rule.name = name;
        EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kNotWritten) << name;
        EXPECT_FALSE(UpdateRule(1, NameChange(name), file_)) << name;
    }
    rule.name = "ok";
    // Values are checked as well: a zero byte in an added rule's address, or a value ending in a
    // lone 0xA1 byte in an update, is refused.
    rule.Field(RuleField::kAddress) = std::string("a\0b", 3);
    EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kNotWritten);
    EXPECT_FALSE(UpdateRule(1, FieldChange(RuleField::kAddress, "x\xA1"), file_));
    // None of the refusals touched the file.
    EXPECT_EQ(Stored(), three_);
}

// The text of a file ends at its first zero byte, and the document at the end of its root: what
// follows either is ignored, and the next change writes the rules alone.
TEST_F(RuleFileTest, WhatFollowsTheRootOrAZeroByteIsIgnored) {
    const std::string zero(1, '\0');
    // Each trailer follows the root's end. The first starts with a zero byte, then odd bytes and a
    // second root; the second has text, a stray element and an end tag, then a zero byte. The
    // third is a complete second root and the fourth an unterminated comment.
    const std::string trailers[] = {
        zero + "\x81\xFF<" + Gbk("<小说站点>"),
        Gbk("\r\n规则结束 <x a=\"b\"/> </小说站点>") + zero,
        Gbk("<小说站点><新 网址=\"http://new.com/\"/></小说站点>"),
        "\r\n<!-- unterminated",
    };
    for (const std::string& trailer : trailers) {
        SCOPED_TRACE(::testing::PrintToString(trailer));
        Store(three_ + trailer);
        EXPECT_EQ(ListRuleNames(file_),
                  (std::vector<std::string>{Gbk("一"), Gbk("2345小说（仅测试）"), Gbk("58看书")}));
        EXPECT_EQ(ReadRule(3, file_).Field(RuleField::kAddress), "http://three.com/");
        // Rule 3 is found at 0-based position 2 from the bare site.
        EXPECT_EQ(FindRuleForAddress("three.com", file_), 2);
        ASSERT_TRUE(UpdateRule(2, FieldChange(RuleField::kListPattern, "L2"), file_));
        // Setting L2 to the value it already has still rewrites the file, and the result equals
        // three_, so the trailer is dropped.
        EXPECT_EQ(Stored(), three_);
    }
    // A zero byte inside the root leaves a text that cannot be read: nothing is written over it.
    const std::string cut = three_.substr(0, three_.size() / 2) + zero + three_;
    Store(cut);
    EXPECT_EQ(ListRuleNames(file_), std::vector<std::string>{});
    // Because the text cannot be read, updates and deletes refuse, and the bytes stay as stored.
    EXPECT_FALSE(UpdateRule(1, FieldChange(RuleField::kListPattern, "x"), file_));
    EXPECT_FALSE(DeleteRule(1, file_));
    EXPECT_EQ(Stored(), cut);
}

TEST_F(RuleFileTest, AFailedWriteLeavesTheOldFileIntact) {
    {
        // While limit is in scope, every operation below fails to write, as the expectations show.
        FileSizeLimit limit(64);
        EXPECT_FALSE(UpdateRule(1, FieldChange(RuleField::kAddress, "http://x.com/"), file_));
        // Index 9 selects no rule and elsewhere returns true, but here it returns false.
        EXPECT_FALSE(UpdateRule(9, NameChange("x"), file_));
        EXPECT_FALSE(DeleteRule(1, file_));
        DownloadRule rule;
        rule.name = "x";
        EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kNotWritten);
    }
    EXPECT_EQ(Stored(), three_);
    // Only the rule file remains in the folder: no half-written new file is left behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"下载配置.xml"});
}

TEST_F(RuleFileTest, AChangeReplacesTheFileInsteadOfRewritingItInPlace) {
    // A second name for the old file keeps seeing the old bytes: the new content went to a new
    // file that was renamed over the old name.
    std::filesystem::create_hard_link(file_, folder_ / "old");
    ASSERT_TRUE(UpdateRule(1, FieldChange(RuleField::kAddress, "http://x.com/"), file_));
    // The hard link still holds three_ while the rule file's name now holds the change.
    EXPECT_EQ(ReadWholeFile(folder_ / "old"), three_);
    EXPECT_EQ(ReadRule(1, file_).Field(RuleField::kAddress), "http://x.com/");
}

TEST_F(RuleFileTest, BrokenFilesReadAsEmptyAndAreNeverRewritten) {
    std::mt19937 random(7);
    // 4096 bytes from a fixed seed, so every run tests the same binary.
    std::string binary(4096, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    const std::string& good = DefaultRuleText();
    // Well-formed markup nested 100000 levels deep, which the expectations require to read as no
    // rules, the same as a broken file.
    std::string deep = Gbk("<小说站点>");
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    deep += Gbk("</小说站点>");
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
    };
    // Each case gives the bytes to store, or nullopt for no file. The cuts of the default file end
    // in the declaration, in a value, before the root's end tag and one byte short.
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"blank", " \r\n\t"},
        {"declaration only", good.substr(0, good.find('\r'))},
        {"cut in the declaration", good.substr(0, 20)},
        {"cut in a value", good.substr(0, good.size() / 2)},
        {"cut before the root's end", good.substr(0, good.rfind('<'))},
        {"cut at the last byte", good.substr(0, good.size() - 1)},
        {"random binary", binary},
        {"unterminated quote", Gbk("<小说站点>\r\n\t<a 网址=\"http://a.com/>\r\n</小说站点>")},
        {"no root end", Gbk("<小说站点>\r\n\t<a 网址=\"http://a.com/\"/>")},
        {"unterminated comment", Gbk("<!-- <小说站点>\r\n\t<a 网址=\"x\"/>\r\n</小说站点>")},
        {"mismatched end tag", Gbk("<小说站点>\r\n\t<a>\r\n</小说站点>")},
        {"text outside the root", Gbk("规则<小说站点>\r\n\t<a 网址=\"x\"/>\r\n</小说站点>")},
        {"unquoted value", Gbk("<小说站点>\r\n\t<a 网址=x/>\r\n</小说站点>")},
        {"nameless element", Gbk("<小说站点>\r\n\t< 网址=\"x\"/>\r\n</小说站点>")},
        {"zero byte in a value",
         Gbk("<小说站点><a 网址=\"x") + std::string(1, '\0') + Gbk("\"/></小说站点>")},
        {"deep nesting", deep},
    };
    for (const Case& c : cases) {
        // Removing first lets the missing case start with no file and keeps each case independent
        // of the last one.
        std::filesystem::remove(file_);
        if (c.bytes) Store(*c.bytes);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListRuleNames(file_), std::vector<std::string>{});
        EXPECT_EQ(ListRuleSites(file_), std::vector<std::string>{});
        // On a good file an empty site finds the first rule with no or an empty address (position
        // 3 in the lookup test), but a broken file gives -1.
        EXPECT_EQ(FindRuleForAddress("", file_), -1);
        EXPECT_EQ(ReadRule(1, file_).Field(RuleField::kAddress), "");
        EXPECT_FALSE(UpdateRule(1, NameChange("x"), file_));
        DownloadRule rule;
        rule.name = "x";
        EXPECT_EQ(AddRule(rule, file_), AddRuleResult::kNotWritten);
        EXPECT_FALSE(DeleteRule(1, file_));
        // ReadWholeFile gives nullopt for a missing file, so this checks both that stored bytes
        // are unchanged and that no file was created.
        EXPECT_EQ(ReadWholeFile(file_), c.bytes);
        // No temporary or new file was created beside it either.
        EXPECT_EQ(FolderEntries().size(), c.bytes ? 1u : 0u);
    }
}

TEST(RuleDocument, EveryCutOfTheDefaultFileFailsCleanly) {
    const std::string& text = DefaultRuleText();
    // Every proper prefix, from empty to all but the last byte, fails to parse, so a cut-short
    // file is never read as a shorter valid one.
    for (size_t length = 0; length < text.size(); ++length) {
        ASSERT_FALSE(ParseRuleDocument(std::string_view(text).substr(0, length))) << length;
    }
}

// Whatever the reader accepts, the writer writes so that it reads back the same.
TEST(RuleDocument, DamagedFilesThatStillParseReadBackAsWritten) {
    std::mt19937 random(11);
    // Bytes for the edits: markup characters, whitespace, high bytes and two letters.
    const std::string_view damage =
        "<>\"'/&=!?- \r\n\t\x81\xA1\xFF"
        "a]";
    const std::string& original = DefaultRuleText();
    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = original;
        // One to four edits, each replacing, erasing or inserting one byte at a random position.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            size_t at = random() % text.size();
            char byte = damage[random() % damage.size()];
            switch (random() % 3) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.insert(at, 1, byte);
                    break;
            }
        }
        std::optional<RuleDocument> document = ParseRuleDocument(text);
        if (!document) continue;
        ++parsed;
        // The written text need not match the damaged input, but it must parse back to a document
        // equal to the one parsed from that input.
        std::string written = WriteRuleDocument(*document);
        std::optional<RuleDocument> again = ParseRuleDocument(written);
        ASSERT_TRUE(again) << text;
        ASSERT_EQ(*again, *document) << text;
    }
    EXPECT_GT(parsed, 100);  // the damage must leave enough files readable to test anything
}

// Every name and value the operations accept is written so that it reads back unchanged.
TEST(RuleDocument, StorableTextsReadBackUnchanged) {
    std::mt19937 random(5);
    // Fragments include markup, entity-like text, CDATA and comment ends, whitespace, "@1" and
    // multi-byte sequences, some with a high byte before a quote, "<" or "&".
    const std::string_view pieces[] = {
        "\"",  "'", "&", "<",  ">",   "&amp;",    "&#13;",    "\r",    "\n",
        "\t",  " ", "/", "=",  "a",   "\xD6\xD0", "\x81\x22", "\x81<", "\x81&",
        "lt;", "!", "?", "@1", "]]>", "-->",      "\xA1\xA1"};
    auto randomText = [&](size_t maxPieces) {
        std::string text;
        for (size_t n = random() % (maxPieces + 1); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    auto randomElement = [&](int maxAttributes) {
        RuleElement element;
        // Names and values are drawn again until CanStoreName or CanStoreValue accepts them, so
        // the test covers exactly the texts the operations would allow.
        do element.name = randomText(4);
        while (!CanStoreName(element.name));
        for (int a = static_cast<int>(random() % (maxAttributes + 1)); a > 0; --a) {
            std::string value;
            do value = randomText(6);
            while (!CanStoreValue(value));
            // Attribute names f1, f2 and so on stay distinct within an element.
            element.attributes.push_back({"f" + std::to_string(a), value});
        }
        return element;
    };
    for (int round = 0; round < 600; ++round) {
        RuleDocument document;
        // Every element may have children, so that any name is also written with an end tag.
        RuleElement root = randomElement(1);
        for (int k = static_cast<int>(random() % 5); k > 0; --k) {
            RuleElement rule = randomElement(3);
            // One rule in four gets a child, so rule names are also written with separate start
            // and end tags.
            if (random() % 4 == 0) rule.children.push_back(randomElement(1));
            root.children.push_back(rule);
        }
        document.topLevel.push_back(root);
        std::optional<RuleDocument> read = ParseRuleDocument(WriteRuleDocument(document));
        ASSERT_TRUE(read) << WriteRuleDocument(document);
        ASSERT_EQ(*read, document) << WriteRuleDocument(document);
    }
}

// A name that ends in "/" must not turn the end of its tag into "/>".
TEST(RuleDocument, NamesEndingInASlashReadBack) {
    // Each name is given a child of the same name, so it is written with start and end tags, with
    // and without an attribute before the ">" that follows the slash.
    for (std::string name : {"</", "a/", "a//", "\xD6\xD0/"}) {
        for (bool attribute : {false, true}) {
            RuleElement element{name, {}, {RuleElement{name, {}, {}}}};
            if (attribute) element.attributes.push_back({"k", "v"});
            RuleDocument document{{element}};
            std::optional<RuleDocument> read = ParseRuleDocument(WriteRuleDocument(document));
            ASSERT_TRUE(read) << WriteRuleDocument(document);
            EXPECT_EQ(*read, document) << WriteRuleDocument(document);
        }
    }
}

TEST(RuleDocument, PathsSelectAsAddressed) {
    std::optional<RuleDocument> parsed = ParseRuleDocument(
        Gbk("<小说站点><a n=\"1\"/><b n=\"2\"/><a n=\"3\"/><@1 n=\"4\"/></小说站点>"));
    ASSERT_TRUE(parsed);
    RuleDocument document = *parsed;
    const std::string root = Gbk("小说站点");
    struct Case {
        std::string path;
        const char* selects;  // the n attribute, "root", or null for nothing
    } cases[] = {
        {root, "root"},
        {"@1", "root"},
        {"@2", nullptr},
        {Gbk("别的"), nullptr},
        {"", nullptr},
        {root + "/@1", "1"},
        {root + "/@3", "3"},
        {root + "/@01", "1"},
        {"@1/@2", "2"},
        {root + "/@5", nullptr},
        {root + "/@0", nullptr},
        {root + "/@-1", nullptr},
        {root + "/@+1", nullptr},
        {root + "/@1x", nullptr},
        {root + "/@", nullptr},
        {root + "/a", "1"},
        {root + "/b", "2"},
        {root + "/c", nullptr},
        {root + "/", nullptr},
        {root + "/a/@1", nullptr},
        {root + "/@99999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        ElementSlot slot = SelectElement(document, c.path);
        // "root" marks the root element, the n value marks a child, and "?" marks an element
        // without n.
        std::string selected = !slot                  ? "nothing"
                               : slot->name == root   ? "root"
                               : slot->Attribute("n") ? *slot->Attribute("n")
                                                      : "?";
        EXPECT_EQ(selected, c.selects ? c.selects : "nothing") << c.path;
    }
}

TEST_F(RuleFileTest, ARootOfAnotherNameIsReachedOnlyAsTheFirstElement) {
    Store(Gbk("<其他>\r\n\t<a 网址=\"http://a.com/\"/>\r\n</其他>"));
    // Names and rule reads go through the root by its name, so a root of another name gives no
    // names and an empty rule.
    EXPECT_EQ(ListRuleNames(file_), std::vector<std::string>{});
    EXPECT_EQ(ReadRule(1, file_).Field(RuleField::kAddress), "");
    EXPECT_EQ(ListRuleSites(file_), std::vector<std::string>{"a.com"});
    // Site listing and lookup go through the first element whatever its name, so its child is
    // listed and found at position 0.
    EXPECT_EQ(FindRuleForAddress("a.com", file_), 0);
}

TEST_F(RuleFileTest, LookupFindsTheFirstRuleOfASite) {
    // An upper-case scheme and host with a port and path, a bare host, https with www, one rule
    // with no address and one with an empty address.
    Store(RuleFileText({R"(<甲 网址="HTTP://WWW.Book.COM:8080/index.html"/>)",
                        R"(<乙 网址="http://book.com/"/>)", R"(<丙 网址="https://www.book.com/"/>)",
                        R"(<丁 页面抓取="假"/>)", R"(<戊 网址=""/>)"}));
    int calls = 0;
    auto countCall = [&] { ++calls; };
    // Sites are lower-cased hosts without port or path, and rules with no or an empty address give
    // "". The callback runs once for each of the five rules.
    EXPECT_EQ(ListRuleSites(file_, countCall),
              (std::vector<std::string>{"www.book.com", "book.com", "www.book.com", "", ""}));
    EXPECT_EQ(calls, 5);
    struct Case {
        const char* address;
        int position;
    } cases[] = {
        {"http://WWW.BOOK.com:81/b/1.html", 0},
        {"https://book.com/b/", 1},
        {"", 3},
        {"http://other.com/", -1},
        {"http://m.book.com/", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindRuleForAddress(SiteOfAddress(c.address), file_), c.position) << c.address;
    }
}

// A file that gives no rules says why, and a broken one where it broke, so that its owner can
// repair it.
TEST_F(RuleFolderTest, CheckSaysWhyAFileGivesNoRules) {
    // A missing file reports kMissing, and a readable default file reports no problem.
    EXPECT_EQ(CheckRuleFile(file_)->kind, RuleFileProblem::kMissing);
    Store(DefaultRuleText());
    EXPECT_FALSE(CheckRuleFile(file_));

    Store(RuleFileText({"<a 网址=\"x\"/>", "<b 网址=\"y\"", "<c/>"}));  // the second tag never ends
    ASSERT_TRUE(CheckRuleFile(file_));
    EXPECT_EQ(CheckRuleFile(file_)->kind, RuleFileProblem::kBroken);
    // The broken file is reported with a line number as well as kBroken.
    EXPECT_EQ(CheckRuleFile(file_)->line, 4);
    // A rule file saved as UTF-8 by an editor is told apart from a damaged one.
    ASSERT_TRUE(WriteFileAtomically(file_, GbkToUtf8(DefaultRuleText())));
    EXPECT_EQ(CheckRuleFile(file_)->kind, RuleFileProblem::kUtf8);

    const std::string text = DefaultRuleText();
    Store(text.substr(0, text.size() - 5));  // the root is left open: broken at the end
    // Counting the newlines in the kept text and adding one gives the 1-based line the cut text
    // ends on, where the open root is found broken.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end() - 5, '\n'));
    EXPECT_EQ(CheckRuleFile(file_)->line, lines);
}

}  // namespace
}  // namespace lorvane
