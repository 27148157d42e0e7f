#include "core/text/gbk_text.h"

#include <gtest/gtest.h>

#include <random>

namespace lorvane {
namespace {

// "中" is D6 D0 and "螅" is F2 5C: its second byte is a backslash, and "搿" (EA 5B) ends in "[".
const std::string kMiddle = Gbk("中");

TEST(FindText, WalksWholeCharacters) {
    std::string text = Gbk("螅\\");  // F2 5C 5C
    EXPECT_EQ(FindText(text, "\\"), 3);
    EXPECT_EQ(FindText(Gbk("搿["), "["), 3);
    EXPECT_EQ(FindText("abcabc", "c", 4), 6);
    EXPECT_EQ(FindText("abc", "x"), -1);
    EXPECT_EQ(FindText("ABC", "bc", 1, true), 2);
    EXPECT_EQ(FindText("ABC", "bc"), -1);
    EXPECT_EQ(FindText(Gbk("中文"), Gbk("文")), 3);
    // A start inside a character moves on to the next whole one.
    EXPECT_EQ(FindText(Gbk("螅\\"), "\\", 2), 3);
}

TEST(FindText, AnEmptyPartIsFoundAtAStartWithinTheTextOrJustBehindIt) {
    EXPECT_EQ(FindText("abc", "", 2), 2);
    EXPECT_EQ(FindText("abc", "", 4), 4);
    EXPECT_EQ(FindText("abc", "", 5), -1);
    EXPECT_EQ(FindText("", "", 1), 1);
}

TEST(FindText, FoldsOnlyAsciiLetters) {
    std::string text = Gbk("Ａb");  // full-width A stays as it is
    EXPECT_EQ(FindText(text, "B", 1, true), 3);
    EXPECT_EQ(FindText(text, Gbk("ａ"), 1, true), -1);
}

TEST(FindLastText, FindsTheLastBeforeAPosition) {
    EXPECT_EQ(FindLastText("a/b/c/", "/", 7), 6);
    EXPECT_EQ(FindLastText("a/b/c/", "/", 6), 4);
    EXPECT_EQ(FindLastText("a/b/c/", "/", 2), -1);
    EXPECT_EQ(FindLastText(Gbk("螅"), "\\", 3), -1);
}

TEST(ReplaceAll, OnePassWithoutOverlap) {
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("\r\n\r\n\r\n", "\r\n\r\n", "\r\n"), "\r\n\r\n");
    EXPECT_EQ(ReplaceAll("<BR>x<br>", "<br>", "\n", true), "\nx\n");
    EXPECT_EQ(ReplaceAll(Gbk("螅\\"), "\\", "/"), Gbk("螅") + "/");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(Replacements, OnePassWhereTheFirstMatchingPairWins) {
    using Pairs = std::vector<std::string_view>;
    const Pairs pairs = {"ab", "1", "a", "2", "b", "ab", "", "x", "aX", "3"};
    const Replacements exact(pairs);
    const Replacements folded(pairs, true);
    EXPECT_EQ(exact.ApplyTo("aab b"), "21 ab");  // "ab" from "b" is not searched again
    EXPECT_EQ(exact.ApplyTo("AB"), "AB");
    EXPECT_EQ(folded.ApplyTo("AB"), "1");
    EXPECT_EQ(folded.ApplyTo("Ax"), "2x");  // an earlier one-byte pair wins over a later match
    EXPECT_EQ(exact.ApplyTo("a"), "2");     // a one-byte text at the very end
    EXPECT_EQ(Replacements({"\\", "/"}).ApplyTo(Gbk("螅") + "\\"), Gbk("螅") + "/");
    EXPECT_EQ(exact.ApplyTo(""), "");
    EXPECT_EQ(Replacements({}).ApplyTo("abc"), "abc");
}

// Replacement done the slow, plain way: walk the characters from the start and try each pair at
// each one.
std::string ReplaceByWalking(std::string_view text, const std::vector<std::string_view>& pairs) {
    std::string result;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (size_t k = 0; k + 1 < pairs.size() && !replaced; k += 2) {
            if (!pairs[k].empty() && text.substr(at, pairs[k].size()) == pairs[k]) {
                result += pairs[k + 1];
                at += pairs[k].size();
                replaced = true;
            }
        }
        if (replaced) continue;
        const size_t length = static_cast<size_t>(CharLength(text, at));
        result += text.substr(at, length);
        at += length;
    }
    return result;
}

// Texts of long and short runs of two-byte characters (high bytes, some with ASCII second bytes)
// between the bytes the searches look for: the fast paths skip runs eight bytes at a time and
// judge a byte by the parity of the run before it.
TEST(CharacterBoundaries, FastSearchesAgreeWithAWalkFromTheStart) {
    std::mt19937 rng(20261212);
    const std::string bytes =
        "\x81\xB0\xD6\xFE"
        "ab<\\";
    std::uniform_int_distribution<size_t> pick(0, bytes.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 70);
    const std::vector<std::string_view> pairs = {"<b", "[", "\\", "/", "a", "A"};
    const Replacements replacements(pairs);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (size_t n = length(rng); n > 0; --n) {
            // Mostly high bytes, so that runs longer than eight come up often.
            text += rng() % 3 == 0 ? bytes[pick(rng)] : bytes[rng() % 4];
        }
        std::vector<bool> starts(text.size() + 1, false);
        for (size_t at = 0; at < text.size(); at += static_cast<size_t>(CharLength(text, at))) {
            starts[at] = true;
        }
        size_t boundary = 0;
        for (size_t at = 0; at < text.size(); at += 1 + rng() % 3) {
            ASSERT_EQ(StartsCharacter(text, boundary, at), starts[at]) << round << " at " << at;
            ASSERT_TRUE(boundary >= at && (boundary == text.size() || starts[boundary]));
        }
        ASSERT_EQ(replacements.ApplyTo(text), ReplaceByWalking(text, pairs)) << round;
        ASSERT_EQ(ReplaceAll(text, "\\", "/"), ReplaceByWalking(text, {"\\", "/"})) << round;
        const size_t from = text.empty() ? 0 : rng() % text.size();
        int expected = -1;
        for (size_t at = from; at < text.size() && expected < 0; ++at) {
            if (starts[at] && text[at] == 'a') expected = static_cast<int>(at) + 1;
        }
        ASSERT_EQ(FindText(text, "a", static_cast<int>(from) + 1), expected) << round;
    }
}

TEST(SplitText, KeepsInnerEmptyPiecesAndDropsAFinalOne) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(SplitText("a;;b;", ";"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(SplitText("", ";"), Pieces{});
    EXPECT_EQ(SplitText(";", ";"), (Pieces{""}));
    EXPECT_EQ(SplitText("a; b", "; "), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitText(Gbk("螅;x"), ";"), (Pieces{Gbk("螅"), "x"}));
}

TEST(Blanks, SpaceAndFullWidthSpaceOnly) {
    const std::string wide = "\xA1\xA1";
    EXPECT_EQ(TrimBlanks(" " + wide + "a b" + wide + " "), "a b");
    EXPECT_EQ(TrimBlanks("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(TrimBlanks(wide + wide), "");
    EXPECT_EQ(RemoveBlanks("a b" + wide + "c"), "abc");
    // "➀" style: A1 is also a lead byte; B0 A1 A1 A1 is two characters, the second a blank.
    EXPECT_EQ(TrimBlanks("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
    EXPECT_EQ(RemoveBlanks("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

TEST(LeadingInteger, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12ab", 12}, {"ab12", 0}, {"", 0},
                 {"-3", -3},   {"007", 7},  {"99999999999", 2147483647},
                 {" 4", 4}};
    for (const Case& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

TEST(TextUpToZero, CutsAtTheFirstZeroByte) {
    EXPECT_EQ(TextUpToZero(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(TextUpToZero("abc"), "abc");
}

TEST(AsciiLower, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower("HTTP://" + Gbk("中") + "A"), "http://" + kMiddle + "a");
}

TEST(Conversion, RoundTripsChineseText) {
    const std::string utf8 = "第一章 风起（上）“引号”…";
    std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.substr(0, 4), "\xB5\xDA\xD2\xBB");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(Conversion, MarksWhatCannotBeConvertedAndGoesOn) {
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");  // emoji
    EXPECT_EQ(Utf8ToGbk("a\xF0\xA0\x80\x80"
                        "b"),
              "a?b");  // CJK Extension B
    EXPECT_EQ(Utf8ToGbk("a\xFF"
                        "b\xC3"),
              "a?b?");  // invalid byte, cut sequence
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8"
                        "x"),
              "??x");  // broken three-byte sequence
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a?b");
    EXPECT_EQ(GbkToUtf8("ab\xD6"), "ab?");
    EXPECT_EQ(Utf8ToGbk(""), "");
    std::string big(100000, 'x');
    big += "中";
    EXPECT_EQ(Utf8ToGbk(big).size(), 100002u);
}

TEST(TextBetween, CutsBehindTheFirstLeftMarker) {
    EXPECT_EQ(TextBetween("x<a>1</a><a>2</a>", "<a>", "</a>"), "1");
    EXPECT_EQ(TextBetween("</a>x<a>", "<a>", "</a>"), "");
    EXPECT_EQ(TextBetween("abc", "", "c"), "ab");
    EXPECT_EQ(TextBetween("abc", "a", ""), "");
    EXPECT_EQ(TextBetween("", "a", "b"), "");
    EXPECT_EQ(TextBetween("<A>x</A>", "<a>", "</a>", 1, true), "x");
    EXPECT_EQ(TextBetween("a1b a2b", "a", "b", 3), "2");
}

TEST(TextBetween, QuoteMarkerStandsForADoubleQuote) {
    std::string page = "<div id=\"content\">body</div>";
    EXPECT_EQ(TextBetween(page, Gbk("<div id=#引号content#引号>"), "</div>"), "body");
}

TEST(TextBetween, NeverMatchesASecondByte) {
    // F2 5C is one character whose second byte is a backslash.
    std::string text = Gbk("螅") + "x\\y\\";
    EXPECT_EQ(TextBetween(text, "\\", "\\"), "y");
}

}  // namespace
}  // namespace lorvane
