#include "core/download/chapter_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

struct CleanCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(CleanChapterText, ReplacesEntitiesTagsAndFoldsLineBreaks) {
    const std::string crlf = "\r\n";
    auto breaks = [&](int count) {
        std::string run;
        for (int k = 0; k < count; ++k) run += crlf;
        return run;
    };
    const CleanCase cases[] = {
        {"entities", "&lsquo;a&rsquo;&mdash;&hellip;&quot;&ldquo;b&rdquo;&nbsp;c",
         Gbk("‘a’—…\"“b” c")},
        {"entities in any letter case", "&NBSP;&Nbsp;&QUOT;&LDquo;", "  \"" + Gbk("“")},
        {"tags in any letter case", "a<P>b</p>c<BR />d<Br/>e</bR>f<bR>g",
         "a" + crlf + "b" + crlf + "c" + crlf + "d" + crlf + "e" + crlf + "f" + crlf + "g"},
        {"four question marks", "a????b?????c???", "a    b    ?c???"},
        {"unknown entity stays", "&amp;&lt;", "&amp;&lt;"},
        {"a lead byte takes the next byte with it", "\x81<br>x", "\x81<br>x"},
        {"a Chinese character before a tag", Gbk("章") + "<br>" + Gbk("节"),
         Gbk("章") + crlf + Gbk("节")},
        {"paragraph tags make one break", "<p>a</p><p>b</p>", crlf + "a" + crlf + "b" + crlf},
        {"2 breaks", "x" + breaks(2) + "y", "x" + breaks(1) + "y"},
        {"3 breaks", "x" + breaks(3) + "y", "x" + breaks(1) + "y"},
        {"4 breaks", "x" + breaks(4) + "y", "x" + breaks(1) + "y"},
        {"5 breaks", "x" + breaks(5) + "y", "x" + breaks(2) + "y"},
        {"6 breaks", "x" + breaks(6) + "y", "x" + breaks(1) + "y"},
        {"7 breaks", "x" + breaks(7) + "y", "x" + breaks(2) + "y"},
        {"a non-breaking space that completes a tag", "a<br&nbsp;/>b", "a" + crlf + "b"},
        {"tags make breaks that fold", "x<br><br><br>y", "x" + breaks(1) + "y"},
        {"empty", "", ""},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(CleanChapterText(c.input), c.expected) << c.name;
    }
}

// Runs of line breaks of every length, some behind a byte that takes the "\r" as its second byte,
// fold as the two replacements one after the other fold them.
TEST(CleanChapterText, FoldsLineBreakRunsAsTwoReplacementsInTurn) {
    std::mt19937 rng(1212);
    const char bytes[] = {'\r', '\n', '\r', '\n', '\x81', 'x'};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (size_t n = rng() % 40; n > 0; --n) text += bytes[rng() % sizeof bytes];
        const std::string expected =
            ReplaceAll(ReplaceAll(text, "\r\n\r\n\r\n", "\r\n"), "\r\n\r\n", "\r\n");
        ASSERT_EQ(CleanChapterText(text), expected) << round;
    }
}

// The cleaning as the program has always defined it: each pair of its table replaced in turn over
// the whole text (character-wise, letter case ignored), then the two line-break folds.
std::string CleanedPairByPair(std::string text) {
    const char* pairs[][2] = {
        {"&lsquo;", "‘"},   {"&rsquo;", "’"},  {"&mdash;", "—"},  {"&hellip;", "…"},
        {"&quot;", "\""},   {"&ldquo;", "“"},  {"&ldquo;", "“"},  {"&rdquo;", "”"},
        {"&nbsp;", " "},    {"<p>", "\r\n"},   {"</p>", "\r\n"},  {"<br />", "\r\n"},
        {"<br />", "\r\n"}, {"<br/>", "\r\n"}, {"</br>", "\r\n"}, {"<br>", "\r\n"},
        {"????", "    "},
    };
    for (const auto& [from, to] : pairs) text = ReplaceAll(text, from, Gbk(to), true);
    return ReplaceAll(ReplaceAll(text, "\r\n\r\n\r\n", "\r\n"), "\r\n\r\n", "\r\n");
}

// Random texts built from the pieces that matter (every replaced text in mixed letter case, their
// fragments, line breaks, question marks, Chinese characters, lone lead bytes that swallow the
// byte after them, and bytes that differ from a letter or ";" in the bit that letter case sets)
// clean exactly as the table applied pair by pair cleans them.
TEST(CleanChapterText, EqualsThePairByPairCleaning) {
    const std::string pieces[] = {
        "&lsquo;",
        "&RSQUO;",
        "&mdash;",
        "&Hellip;",
        "&quot;",
        "&ldquo;",
        "&rdQuo;",
        "&nbsp;",
        "&NBSP;",
        "<p>",
        "</P>",
        "<br />",
        "<BR/>",
        "</br>",
        "<Br>",
        "<br&nbsp;/>",
        "<bR&Nbsp;/>",
        "????",
        "?",
        "??",
        "&",
        "<",
        "<br",
        "/>",
        "nbsp;",
        ";",
        "\r\n",
        "\r",
        "\n",
        " ",
        "a",
        "X",
        Gbk("章"),
        Gbk("，"),
        "\x81",
        "\xFE",
        "&amp;",
        "&lt;br&gt;",
        "<br&nbsp;&nbsp;/>",
        // Bytes one bit away from a letter or ";", and names cut short.
        "\x1B",
        "[",
        "&nbsp",
        "&hellip",
        "<P",
        "<br&NBSP",
    };
    std::mt19937 rng(20261212);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t n = rng() % 24; n > 0; --n) text += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(CleanChapterText(text), CleanedPairByPair(text)) << round << ": " << text;
    }
}

}  // namespace
}  // namespace lorvane
