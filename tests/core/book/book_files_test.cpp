/*
 * Checks how a book's title becomes names on disk. SafeFileName turns any title, GBK or hostile,
 * into a single UTF-8 path component, and the folder, chapter-file and merged-book paths are built
 * from that name. MakeBookFolder is checked for clearing the temporaries of writers whose process
 * has ended while keeping those of a live one.
 */
#include "core/book/book_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/forked_child.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

// Counts on the GBK conversion writing '?' for bytes it cannot convert, as it would for a UTF-8
// character cut in half; the names it is used on hold no '?' of their own.
bool IsValidUtf8(const std::string& text) {
    return Utf8ToGbk(text).find('?') == std::string::npos;
}

TEST(SafeFileName, MakesOnePlainNameOfHostileTitles) {
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // Slashes, zero and control bytes, line breaks and tabs each become one '_', and '.', '..' and
    // the empty title become underscores, while other punctuation and dots inside a longer name
    // stay. The zero byte needs the explicit length 6, or the literal would end at it: 'a', zero,
    // 'b', 01, 1F and 7F, then 'c', give 'a_b___c'.
    const Case cases[] = {
        {"plain GBK title becomes UTF-8", Gbk("斗破苍穹"), "斗破苍穹"},
        {"GBK trail byte 5C is no backslash", Gbk("淺說"), "淺說"},
        {"slashes", "a/b\\c", "a_b_c"},
        {"climbing out", "../../etc/passwd", ".._.._etc_passwd"},
        {"parent folder", "..", "__"},
        {"this folder", ".", "_"},
        {"empty", "", "_"},
        {"zero and control bytes", std::string("a\0b\x01\x1f\x7f", 6) + "c", "a_b___c"},
        {"line breaks and tabs", "a\r\n\tb", "a___b"},
        {"other punctuation stays", "a:b*c?\"<>|", "a:b*c?\"<>|"},
        {"dots inside stay", "...", "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileName(c.title), c.expected) << c.name;
    }
}

TEST(SafeFileName, CutsLongTitlesAtACharacterBoundary) {
    std::string title;
    for (int k = 0; k < 150; ++k) title += Gbk("长");  // 450 bytes once in UTF-8
    const std::string name = SafeFileName(title);
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    // Each character is 3 bytes in UTF-8, 450 bytes in all, so cutting only whole characters to
    // fit the limit can leave up to 2 bytes unused.
    EXPECT_GE(name.size(), kMaxFileNameBytes - 2);
    EXPECT_TRUE(IsValidUtf8(name));

    // With a suffix the title is cut shorter still, so the name plus '.txt' fits and the suffix
    // stays whole.
    const std::string book = SafeFileName(title, ".txt");
    EXPECT_LE(book.size(), kMaxFileNameBytes);
    EXPECT_TRUE(book.ends_with(".txt"));
    EXPECT_TRUE(IsValidUtf8(book));
}

TEST(BookPaths, NameFolderChapterFilesAndBook) {
    const std::string title = Gbk("书名");
    EXPECT_EQ(BookFolderPath(title), std::filesystem::path("书名"));
    EXPECT_EQ(ChapterFilePath(title, 0), std::filesystem::path("书名/1.txt"));
    EXPECT_EQ(ChapterFilePath(title, 11), std::filesystem::path("书名/12.txt"));
    EXPECT_EQ(MergedBookPath(title, Gbk("作者")), std::filesystem::path("书名(作者).txt"));
    EXPECT_EQ(MergedBookPath(title, ""), std::filesystem::path("书名().txt"));
    EXPECT_EQ(ChapterFilePath("../x", 0), std::filesystem::path(".._x/1.txt"));
    EXPECT_EQ(MergedBookPath("a/..", "b/c"), std::filesystem::path("a_..(b_c).txt"));
}

TEST(BookFolder, MadeAsARunStartsWithoutTheTemporariesOfKilledWriters) {
    testing::TemporaryWorkDir dir;
    const std::string ended = ".tmp." + std::to_string(testing::EndedProcessId()) + ".0";
    const std::string running = ".tmp." + std::to_string(::getpid()) + ".0";
    ASSERT_TRUE(MakeBookFolder(BookFolderPath(Gbk("书名"))));
    for (const std::string& name : {"书名/1.txt" + ended, "书名(作者).txt" + ended,
                                    "书名/2.txt" + running, std::string("书名/3.txt")}) {
        ASSERT_TRUE(WriteFileAtomically(name, "bytes"));
    }
    // Temporaries end in '.tmp.<process id>.<n>'. A second call on the existing folder removes
    // those of the ended process, both inside the folder and beside it, and keeps the live
    // process's temporary and the finished chapter.
    ASSERT_TRUE(MakeBookFolder(BookFolderPath(Gbk("书名"))));
    EXPECT_FALSE(std::filesystem::exists("书名/1.txt" + ended));
    EXPECT_FALSE(std::filesystem::exists("书名(作者).txt" + ended));
    EXPECT_TRUE(std::filesystem::exists("书名/2.txt" + running));
    EXPECT_TRUE(std::filesystem::exists("书名/3.txt"));
}

}  // namespace
}  // namespace lorvane
