/*
 * Tests how a fetched body becomes page text. IsUtf8 judges only byte forms. DecodePageText
 * inflates a body whose headers say gzip, converts UTF-8, whether detected or declared in
 * Content-Type, to GBK, and cuts at the first zero byte. GunzipBody handles several gzip members,
 * damaged or cut streams, and a cap on the inflated size. DeclaresUtf8 finds a charset in a page's
 * meta tags. Bodies are built with GzipBytes, and expected texts with Gbk or Utf8ToGbk.
 */
#include "core/web/body_decoding.h"

#include <gtest/gtest.h>

#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"
#include "support/gzip_bytes.h"

namespace lorvane {
namespace {

using testing::GzipBytes;

const std::string kGzipHeaders = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";

// Joins multiples of 7919 with commas and cuts the result to length, so the text does not compress
// like one repeated byte. For example, length 10 gives "0,7919,15838," cut to "0,7919,158".
std::string VariedText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) text += std::to_string(i * 7919) + ",";
    text.resize(length);
    return text;
}

// Only the shape of the bytes counts. Empty and pure ASCII input are not UTF-8, a cut sequence or
// a five-byte lead fails, while an overlong form, GBK bytes that happen to form valid sequences,
// and bytes after a zero all pass.
TEST(IsUtf8, TestsOnlyByteForms) {
    struct Case {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", false},
        {"plain ascii", false},
        {"\xC3", false},
        {"\xC3\xA9", true},
        {"caf\xC3\xA9", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},
        {"\xE4\xB8", false},  // three-byte lead without its last byte
        {"\xF0\x9F\x98\x80", true},
        {"ok \xF0\x9F\x98\x80 ok", true},
        {"\xF0\x9F\x98", false},  // four-byte lead without its last byte
        {"\xF8\x88\x80\x80\x80", false},
        {"\x80", false},              // lone continuation byte
        {"\xC0\xAF", true},           // overlong two-byte form passes
        {"\xC4\xA3", true},           // also one GBK character
        {"\xD6\xD0\xCE\xC4", false},  // GBK "中文"
        {std::string("\xC3\xA9\0x", 4), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << ::testing::PrintToString(c.bytes);
}

// UTF-8 bodies become GBK, GBK and ASCII bodies stay as they are, text ends at the first zero
// byte, and a character GBK lacks turns into "?" while the rest still converts.
TEST(DecodePageText, ConvertsUtf8PagesAndLeavesOthers) {
    const std::string chinese =
        "<p>\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 \xE5\xBC\x80\xE5\xA7\x8B</p>";
    const std::string emoji = "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xE6\x96\x87";
    struct Case {
        std::string body;
        std::string text;
    } cases[] = {
        {chinese, Gbk("<p>第一章 开始</p>")},
        {Gbk("<p>第一章 开始</p>"), Gbk("<p>第一章 开始</p>")},
        {"<p>ascii</p>", "<p>ascii</p>"},
        {std::string("before\0after", 12), "before"},
        {emoji, Gbk("中 ? 文")},  // an emoji, which GBK lacks, does not hold the page back
        {"\xC4\xA3", Utf8ToGbk("\xC4\xA3")},  // GBK bytes that look like UTF-8 are converted
        {"\xE2\x82\xAC\xE2\x98\x83", Utf8ToGbk("\xE2\x82\xAC\xE2\x98\x83")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodePageText(c.body, "HTTP/1.1 200 OK\r\n\r\n"), c.text)
            << ::testing::PrintToString(c.body);
    }
    EXPECT_EQ(Utf8ToAnsi("\xE2\x98\x83"), "?");  // a character GBK lacks
}

// A page whose response declares UTF-8 is read as UTF-8, as a browser reads it, even where stray
// bytes make the byte test refuse it: they become "?" instead of the whole page turning to
// nonsense. Undeclared, such a page is left as it came.
TEST(DecodePageText, APageDeclaredUtf8IsConvertedPastItsBrokenBytes) {
    // 0xFF never occurs in UTF-8, so IsUtf8 refuses this body and only the declared charset gets
    // it converted.
    const std::string broken = "<p>\xE4\xB8\xAD\xFF\xE6\x96\x87</p>";  // "中", a stray byte, "文"
    const std::string declared =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; Charset=UTF-8\r\n\r\n";
    EXPECT_EQ(DecodePageText(broken, declared), Gbk("<p>中?文</p>"));
    // The declaration is still found after inflating, and "charset" matches in any case.
    EXPECT_EQ(
        DecodePageText(GzipBytes(broken), kGzipHeaders.substr(0, kGzipHeaders.size() - 2) +
                                              "Content-Type: text/html; charset=utf-8\r\n\r\n"),
        Gbk("<p>中?文</p>"));
    EXPECT_EQ(DecodePageText(broken, "HTTP/1.1 200 OK\r\n\r\n"), broken);
    // The charset counts only in Content-Type: the same words in another header leave the body
    // untouched.
    EXPECT_EQ(DecodePageText(broken, "HTTP/1.1 200 OK\r\nX-Note: charset=utf-8\r\n\r\n"), broken);
}

// Only a gzip Content-Encoding, in any case, inflates. Deflate, or headers with no encoding at
// all, give the raw gzip bytes up to their first zero byte, and a body labelled gzip that does not
// inflate gives "".
TEST(DecodePageText, InflatesOnlyBodiesLabelledGzip) {
    const std::string page = "<html>\xE4\xB8\xAD</html>";
    const std::string gz = GzipBytes(page);
    struct Case {
        std::string headers;
        std::string text;
    } cases[] = {
        {kGzipHeaders, Gbk("<html>中</html>")},
        {"HTTP/1.1 200 OK\r\nCONTENT-ENCODING: GZIP\r\n\r\n", Gbk("<html>中</html>")},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n", TextUpToZero(gz)},
        {std::string(5000, ' '), TextUpToZero(gz)},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePageText(gz, c.headers), c.text) << c.headers;
    EXPECT_EQ(DecodePageText("not gzip at all", kGzipHeaders), "");
}

TEST(GunzipBody, InflatesWholeStreamsAndKeepsWhatCameBeforeDamage) {
    const std::string large = VariedText(40 * 8192 + 123);
    const std::string gzLarge = GzipBytes(large);
    // The compressed stream is larger than three 8192-byte windows, so the inflater has to be fed
    // more than once.
    ASSERT_GT(gzLarge.size(), 3u * 8192);  // spans several input windows too
    EXPECT_EQ(GunzipBody(gzLarge), large);

    // Concatenated members are inflated one after another, zero padding behind the last member is
    // ignored, and a bad header gives nothing.
    EXPECT_EQ(GunzipBody(GzipBytes("first,") + GzipBytes("second")), "first,second");
    EXPECT_EQ(GunzipBody(GzipBytes("member") + std::string(16, '\0')), "member");
    EXPECT_EQ(GunzipBody(""), "");
    EXPECT_EQ(GunzipBody("\x1f\x8b garbage"), "");

    std::string cut = gzLarge.substr(0, gzLarge.size() / 2);
    std::string partial = GunzipBody(cut);
    EXPECT_GT(partial.size(), 8192u);
    EXPECT_LT(partial.size(), large.size());
    EXPECT_EQ(partial, large.substr(0, partial.size()));

    std::string damaged = gzLarge;
    // Flipping bits in 64 bytes from the middle spoils the stream there. The output is expected to
    // stop short but to agree with the source for more than 8192 bytes.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
    std::string beforeDamage = GunzipBody(damaged);
    EXPECT_LT(beforeDamage.size(), large.size());
    std::size_t same = 0;
    while (same < beforeDamage.size() && beforeDamage[same] == large[same]) ++same;
    EXPECT_GT(same, 8192u);
}

// A "gzip bomb" keeps its start, as a page past the cap does, and the inflation stops there.
TEST(GunzipBody, InflationStopsAtTheCapKeepingWhatItHas) {
    const std::string chapter = Gbk("<p>第一章</p>");
    // Two members of half the cap fill it exactly without a cut. One more byte in a third member
    // sets the cut flag. The bomb is under a quarter of the cap compressed but eight times the cap
    // inflated, and it is cut at the cap.
    const std::string half = GzipBytes(std::string(kMaxBodyBytes / 2, 'a'));
    const std::string bomb = GzipBytes(chapter + std::string(8 * kMaxBodyBytes, ' '));
    ASSERT_LT(bomb.size(), kMaxBodyBytes / 4);
    struct Case {
        std::string body;
        std::size_t size;
        bool cut;
    } cases[] = {
        {half + half, kMaxBodyBytes, false},
        {half + half + GzipBytes("a"), kMaxBodyBytes, true},
        {bomb, kMaxBodyBytes, true},
    };
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected value, so each case shows that
        // GunzipBody writes it both ways.
        bool cut = !c.cut;
        std::string inflated = GunzipBody(c.body, &cut);
        EXPECT_EQ(inflated.size(), c.size);
        EXPECT_EQ(cut, c.cut);
    }
    bool cut = false;
    std::string text = DecodePageText(bomb, kGzipHeaders, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(text.size(), kMaxBodyBytes);
    EXPECT_EQ(text.substr(0, chapter.size()), chapter);
    // The flag is still true from the bomb, so this shows DecodePageText clears it when the body
    // fits.
    DecodePageText(GzipBytes(chapter), kGzipHeaders, &cut);
    EXPECT_FALSE(cut);
}

// An unquoted or double-quoted value in any case counts; single quotes or blanks around "=" are
// not recognised.
TEST(DeclaresUtf8, FindsTheCharsetInAnyCase) {
    EXPECT_TRUE(DeclaresUtf8("<meta charset=utf-8>"));
    EXPECT_TRUE(DeclaresUtf8("<meta http-equiv=x content=\"text/html; CHARSET=UTF-8\">"));
    EXPECT_TRUE(DeclaresUtf8("<meta charset=\"Utf-8\">"));
    EXPECT_FALSE(DeclaresUtf8("<meta charset=gbk>"));
    EXPECT_FALSE(DeclaresUtf8("<meta charset='utf-8'>"));
    EXPECT_FALSE(DeclaresUtf8("charset = utf-8"));
}

}  // namespace
}  // namespace lorvane
