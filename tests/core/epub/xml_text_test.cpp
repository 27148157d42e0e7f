/*
 * Tests EscapeXml against a table of named cases, and XmlTextOfGbk, which escapes GBK text and
 * returns it as UTF-8.
 */
#include "core/epub/xml_text.h"

#include <gtest/gtest.h>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

TEST(EscapeXml, WritesMarkupAsEntitiesAndDropsForbiddenControls) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The control-character case gives its length of 13 so the embedded NUL is kept. Only the tab
    // survives, because carriage return and line feed are dropped along with the other controls.
    const Case cases[] = {
        {"markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"end of a CDATA section", "]]>", "]]&gt;"},
        {"entity-looking text stays text", "&amp;&#0;", "&amp;amp;&amp;#0;"},
        {"controls go, the tab stays", std::string("a\0b\x01\x08\x0b\x0c\x1f\tc\r\n\x7f", 13),
         "ab\tc"},
        {"question mark runs stay",
         "????"
         "<?xml",
         "????"
         "&lt;?xml"},
        {"Chinese text is untouched", Gbk("“天下”第一"), Gbk("“天下”第一")},
        {"a lone lead byte at the end is kept for the conversion", "a\x81", "a\x81"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeXml(c.text), c.expected) << c.name;
}

// The markup is escaped and the result is UTF-8, so it compares equal to a plain UTF-8 literal.
TEST(XmlTextOfGbk, GivesUtf8) {
    EXPECT_EQ(XmlTextOfGbk(Gbk("书名<上>")), "书名&lt;上&gt;");
}

}  // namespace
}  // namespace lorvane
