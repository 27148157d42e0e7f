#include "core/download/chapter_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::TemporaryWorkDir;

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

TEST(ReadableCharacters, CountsWhatAReaderSeesOutsideTags) {
    EXPECT_EQ(ReadableCharacters(""), 0u);
    EXPECT_EQ(ReadableCharacters(Gbk("<p>天 色</p>\r\n<br />　暗")), 3u);
    EXPECT_EQ(ReadableCharacters("<div class=\"a\">abc</div>"), 3u);
    EXPECT_EQ(ReadableCharacters("a < b"), 1u);      // an unclosed tag hides the rest
    EXPECT_EQ(ReadableCharacters("abcdef", 4), 4u);  // counted only as far as asked
}

TEST(CheckChapterBody, RejectsShortBlockPagesAndShortTextsOnly) {
    const std::vector<std::string> phrases = DefaultBlockPhrases();
    const std::string novel =
        Repeat(Gbk("天色渐渐暗了下来，山间的雾气越来越浓。"), 20) + Gbk("“请稍后再试。”他说。");
    struct Case {
        const char* name;
        std::string body;
        size_t minimum;
        RowFailure expected;
    };
    const Case cases[] = {
        {"throttle text",
         Gbk("<p>访问过于频繁，请稍后再试</p>"),
         0,
         {FailureReason::kBlockPage, Gbk("访问过于频繁")}},
        {"check page, any case",
         "<title>JUST A MOMENT...</title>",
         0,
         {FailureReason::kBlockPage, "Just a moment"}},
        {"a novel that says a phrase", novel, 0, {}},
        {"a short author's note", Gbk("今天请假一天。"), 0, {}},
        {"under the minimum", Gbk("今天请假一天。"), 10, {FailureReason::kTooShort, "7"}},
        {"at the minimum", Gbk("今天请假一天。"), 7, {}},
        {"empty body", "", 0, {}},
        // Two kilobytes of markup around a phrase are a site's page, not its throttle notice.
        {"a long page", "<div>" + std::string(2048, ' ') + Gbk("请稍后再试") + "</div>", 0, {}},
        {"a long page under the minimum",
         std::string(2048, ' ') + Gbk("请稍后再试"),
         10,
         {FailureReason::kTooShort, "5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckChapterBody(c.body, phrases, c.minimum), c.expected) << c.name;
    }
}

TEST(BlockPhraseFile, IsWrittenWhenMissingAndReadAsTheReaderLeftIt) {
    TemporaryWorkDir dir;
    EXPECT_EQ(ReadBlockPhrases(), DefaultBlockPhrases());  // no file: the shipped phrases
    EnsureBlockPhraseFile();
    ASSERT_TRUE(std::filesystem::exists("拦截页面提示语.txt"));
    EXPECT_EQ(ReadBlockPhrases(), DefaultBlockPhrases());

    // The reader's own file, UTF-8 with a byte-order mark and Windows line ends, is kept.
    ASSERT_TRUE(WriteFileAtomically(BlockPhraseFilePath(),
                                    "\xEF\xBB\xBF# mine\r\n  维护中  \r\n\r\nSlow down\r\n"));
    EnsureBlockPhraseFile();
    EXPECT_EQ(ReadBlockPhrases(), (std::vector<std::string>{Gbk("维护中"), "Slow down"}));
    ASSERT_TRUE(WriteFileAtomically(BlockPhraseFilePath(), Gbk("系统繁忙\n")));  // GBK
    EXPECT_EQ(ReadBlockPhrases(), std::vector<std::string>{Gbk("系统繁忙")});

    // A file past the cap is read up to it, to the last whole line, and says so.
    std::string huge = "维护中\n";
    while (huge.size() < kMaxPhraseFileBytes - 3) huge += "# ......................\n";
    huge += "稍后再试\nSlow down\n";  // the line cut by the cap, and one beyond it
    ASSERT_TRUE(WriteFileAtomically(BlockPhraseFilePath(), huge));
    bool cut = false;
    EXPECT_EQ(ReadBlockPhrases(BlockPhraseFilePath(), &cut),
              std::vector<std::string>{Gbk("维护中")});
    EXPECT_TRUE(cut);
    ASSERT_TRUE(WriteFileAtomically(BlockPhraseFilePath(), "Slow down\n"));
    EXPECT_EQ(ReadBlockPhrases(BlockPhraseFilePath(), &cut), std::vector<std::string>{"Slow down"});
    EXPECT_FALSE(cut);
}

TEST(SeenTexts, ATextOfTwoAddressesIsTwoChaptersAndOfAThirdNoChapterFromThenOn) {
    SeenTexts seen;
    EXPECT_FALSE(seen.ClaimText("one", "/1", 0).duplicate);
    EXPECT_FALSE(seen.ClaimText("two", "/2", 1).duplicate);
    // The same address listed twice ("latest chapters" blocks) is the same chapter.
    EXPECT_FALSE(seen.ClaimText("one", "/1", 7).duplicate);
    // Two chapters of one text (two identical notices) are both chapters.
    EXPECT_FALSE(seen.ClaimText("one", "/3", 2).duplicate);
    EXPECT_FALSE(seen.ClaimText("one", "/3", 2).duplicate);

    // A third address: the site's one page for every address. Both rows saved with it are redone.
    const SeenTexts::Claim third = seen.ClaimText("one", "/4", 3);
    EXPECT_TRUE(third.duplicate);
    EXPECT_EQ(third.otherRow, 0);
    EXPECT_EQ(third.redo, (std::array<int, 2>{0, 2}));
    // From then on the text is refused for every address, and names a row of another address
    // (also for the row that lists the first address again); nothing is redone twice.
    const struct {
        const char* address;
        int row;
        int otherRow;
    } later[] = {{"/1", 0, 2}, {"/3", 2, 0}, {"/5", 4, 0}, {"/1", 7, 2}};
    for (const auto& claim : later) {
        const SeenTexts::Claim refused = seen.ClaimText("one", claim.address, claim.row);
        EXPECT_TRUE(refused.duplicate) << claim.address;
        EXPECT_EQ(refused.otherRow, claim.otherRow) << claim.address;
        EXPECT_EQ(refused.redo, (std::array<int, 2>{-1, -1})) << claim.address;
    }
    EXPECT_FALSE(seen.ClaimText("one ", "/5", 4).duplicate);
}

TEST(SeenTexts, EveryTextOfALongBookKeepsItsFirstRows) {
    // Thousands of texts: the tables grow many times while texts are claimed.
    SeenTexts seen;
    constexpr int kRows = 5000;
    for (int row = 0; row < kRows; ++row) {
        ASSERT_FALSE(seen.ClaimText("text " + std::to_string(row), "/" + std::to_string(row), row)
                         .duplicate);
    }
    for (int row = 0; row < kRows; ++row) {
        const std::string text = "text " + std::to_string(row);
        ASSERT_FALSE(seen.ClaimText(text, "/" + std::to_string(row), row).duplicate);
        ASSERT_FALSE(seen.ClaimText(text, "/second", kRows).duplicate);
        const SeenTexts::Claim elsewhere = seen.ClaimText(text, "/third", kRows + 1);
        ASSERT_TRUE(elsewhere.duplicate);
        ASSERT_EQ(elsewhere.otherRow, row);
        ASSERT_EQ(elsewhere.redo, (std::array<int, 2>{row, kRows}));
    }
}

TEST(SeenTexts, ConcurrentClaimsOfOneTextLetExactlyTwoThrough) {
    SeenTexts seen;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int row = 0; row < 16; ++row) {
        threads.emplace_back([&, row] {
            if (!seen.ClaimText("same page", "/" + std::to_string(row), row).duplicate) {
                ++accepted;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted, 2);
}

}  // namespace
}  // namespace lorvane
