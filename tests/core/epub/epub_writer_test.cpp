/*
 * Tests for WriteEpub and BookIdentifier. Each test writes GBK chapter files into its own
 * temporary folder through the fixture's Chapter helper, builds an EpubBook from them and calls
 * WriteEpub. It then reads the result back as raw bytes or as zip entries. The checks cover the
 * exact bytes of a fixed book, peak memory across ten thousand chapters, the escaping of markup
 * and control characters, the mimetype header, the package metadata and identifier, chapter order,
 * and what a failed write leaves on disk. Find and EntryText look entries up by name, so a missing
 * entry shows up as a failed comparison rather than a crash.
 */
#include "core/epub/epub_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "core/epub/epub_documents.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/epub_reading.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::ZipEntry;

// Searches the entries in order and returns the first entry with the name. The pointer points into
// the vector, so it is valid only while that vector lives unchanged.
const ZipEntry* Find(const std::vector<ZipEntry>& entries, const std::string& name) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const ZipEntry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// A missing entry gives "<missing name>" rather than empty text, so a Contains check on it fails
// and the failure message names the absent entry.
std::string EntryText(const std::vector<ZipEntry>& entries, const std::string& name) {
    const ZipEntry* entry = Find(entries, name);
    return entry == nullptr ? "<missing " + name + ">" : entry->bytes;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The tests use relative paths throughout and list "." at the end, which relies on dir_ giving
// each test a fresh working folder.
class EpubWriterTest : public ::testing::Test {
  protected:
    // A chapter file in the book folder, numbered in order of writing.
    EpubChapter Chapter(const std::string& gbk, const std::string& rowTitle = "x") {
        // The counter is raised before it is used, so the first chapter is book/1.txt. EXPECT_TRUE
        // is used rather than ASSERT_TRUE because gtest's ASSERT macros can only appear in
        // functions returning void.
        const std::filesystem::path file =
            std::filesystem::path("book") / (std::to_string(++written_) + ".txt");
        std::filesystem::create_directories(file.parent_path());
        EXPECT_TRUE(WriteFileAtomically(file, gbk));
        return {file, rowTitle};
    }

    testing::TemporaryWorkDir dir_;
    // Each test gets a new fixture, so the numbering restarts at 1 in every test.
    int written_ = 0;
};

// FNV-1a, 64 bits: a checksum of a file's bytes to keep in a test.
uint64_t Checksum(const std::string& bytes) {
    // Starts from the 64-bit FNV offset basis, then for each byte xors and multiplies by the
    // 64-bit FNV prime, wrapping modulo 2^64. The cast to unsigned char keeps GBK bytes of 0x80
    // and above from being sign-extended.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// A book's bytes are those the writer has always given it: for a given time, a checksum kept from
// the writer that held every chapter's compressed document until the archive was closed.
TEST_F(EpubWriterTest, TheBytesOfABookStayAsTheyWere) {
    // The title and author hold & and <, so the pinned bytes also cover escaping. Chapter n has a
    // heading and 3n body lines (3 lines for chapter 1, 36 for chapter 12), and a thirteenth,
    // empty chapter is titled only by its row title.
    EpubBook book{Gbk("风起<云涌>"), Gbk("张&三"), {}};
    for (int number = 1; number <= 12; ++number) {
        std::string text = Gbk("第" + std::to_string(number) + "章 风起 & <上>\r\n");
        for (int line = 0; line < number * 3; ++line) {
            text += Gbk("　　天色渐暗，山间雾起，第") + std::to_string(line) + Gbk("行。\r\n");
        }
        book.chapters.push_back(Chapter(text, Gbk("第" + std::to_string(number) + "章")));
    }
    book.chapters.push_back(Chapter("", Gbk("空章")));
    // Fixing the modification time makes the archive's bytes independent of the clock, which the
    // size and checksum below need.
    book.modified = 1700000000;  // 2023-11-14T22:13:20Z
    ASSERT_TRUE(WriteEpub("book.epub", book));
    const std::string bytes = ReadWholeFile("book.epub").value();
    // The size and the checksum together pin the whole archive: any change to an entry's text, to
    // the order of entries or to how they are compressed alters both.
    EXPECT_EQ(bytes.size(), 8448u);
    EXPECT_EQ(Checksum(bytes), 1186659757015828467u);
}

// The process's peak resident memory in KiB since ResetPeakMemory.
long PeakMemoryKb() {
    // VmHWM is the resident high-water mark that Linux reports in kB. std::stol skips the leading
    // spaces and stops at " kB". Without /proc, or without the line, the function gives -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}
void ResetPeakMemory() {
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size, so the next
    // reading measures only what happens afterwards.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The chapters stream through the archive: the memory a book takes does not grow with its length.
TEST_F(EpubWriterTest, MemoryStaysBoundedHoweverLongTheBook) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GCC defines these macros under its sanitizer flags; Clang reports the same through
    // __has_feature, hence the second check.
    GTEST_SKIP() << "a sanitizer's own memory hides the writer's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's own memory hides the writer's";
#endif
#endif
    // 10,000 chapters of 4 KB: about 60 MB of documents to compress.
    std::string text = Gbk("第一章\r\n");
    while (text.size() < 4000) text += Gbk("　　天色渐暗，山间雾起，他沿着石阶往上走。\r\n");
    EpubBook book{Gbk("书名"), Gbk("作者"), {}};
    for (int number = 1; number <= 10000; ++number) book.chapters.push_back(Chapter(text));

    // The reset comes after all 10,000 chapter files and their paths are made, so the difference
    // counts only WriteEpub's own growth.
    ResetPeakMemory();
    const long before = PeakMemoryKb();
    // A reading of -1 means /proc is unavailable, and the test stops rather than compare against
    // it.
    ASSERT_GT(before, 0);
    ASSERT_TRUE(WriteEpub("book.epub", book));
    // The 20 MiB bound sits well below the size of the documents together, so a writer that held
    // every chapter before closing the archive would fail here.
    EXPECT_LT(PeakMemoryKb() - before, 20 * 1024);
}

// The book must pass the external checker and keep every heading and text readable, despite
// markup, a CDATA terminator, quotes and control bytes in its names, an empty chapter file, a
// chapter of only controls, a heading with no body, invalid GBK and a file that is gone.
TEST_F(EpubWriterTest, HostileTitlesAndTextsMakeAValidBook) {
    // Bytes that are no GBK: the conversion makes them "?".
    const std::string kBadBytesChapter =
        Gbk("第五章 坏字节\r\n") + "\x81\x20\xff\xfe" + Gbk("之后");
    const std::string controls("\x01\x02\x1b\x7f", 4);
    EpubBook book;
    book.title = Gbk("书名 & <标题> ]]> \"引号\" '单引号'") + controls;
    book.author = Gbk("作者<&>");
    book.chapters = {
        Chapter(Gbk("第一章 A&B <i>斜</i>\r\n　　正文 & 更多 <script>alert(1)</script>\r\n"
                    "]]> <![CDATA[ x ]]> <!-- 注 --> <?xml ?>\r\n") +
                controls + Gbk("控制字符之后\r\n????问号????\r\n\r\n\r\n最后一行   ")),
        Chapter(""),  // saved empty: listed under the row's title
        Chapter(controls + "\r\n" + Gbk("标题只有控制字符")),  // the row's title again
        Chapter(Gbk("第四章 无正文")),                         // a title line and nothing else
        Chapter(kBadBytesChapter),
    };
    book.chapters[1].fallbackTitle = Gbk("第二章 空的 <空>");
    // With its row title emptied and a first line of only control bytes, chapter 3 has no usable
    // title, so the nav shows just its number, as the check below expects.
    book.chapters[2].fallbackTitle = "";
    // A chapter file that has gone since the row was saved.
    book.chapters.push_back({"book/gone.txt", Gbk("第六章 不见了")});
    ASSERT_TRUE(WriteEpub("book.epub", book));

    // value_or turns an absent checker into a failed comparison with a clear message rather than a
    // silent pass; empty text means no findings.
    EXPECT_EQ(testing::EpubcheckFindings("book.epub").value_or("epubcheck is not installed"), "");

    const std::vector<ZipEntry> entries = testing::ReadZipEntries("book.epub");
    // The nav headings must appear with & and < written as entities, and the second chapter's
    // heading comes from its row title.
    const std::string nav = EntryText(entries, "OEBPS/nav.xhtml");
    for (const char* heading :
         {"第一章 A&amp;B &lt;i&gt;斜&lt;/i&gt;", "第二章 空的 &lt;空&gt;",
          "<a href=\"text/3.xhtml\">3</a>", "第四章 无正文", "第六章 不见了"}) {
        EXPECT_TRUE(Contains(nav, heading)) << heading << "\n" << nav;
    }
    // The expected text shows what the writer changes: the leading full-width indent is gone,
    // control bytes are dropped, the run of blank lines disappears and trailing spaces are
    // trimmed, while markup-like text comes back literally.
    EXPECT_EQ(testing::ChapterTextOfDocument(EntryText(entries, "OEBPS/text/1.xhtml")),
              Gbk("第一章 A&B <i>斜</i>\r\n正文 & 更多 <script>alert(1)</script>\r\n"
                  "]]> <![CDATA[ x ]]> <!-- 注 --> <?xml ?>\r\n") +
                  Gbk("控制字符之后\r\n????问号????\r\n最后一行"));
    // An empty file gives a document holding only its row title.
    EXPECT_EQ(testing::ChapterTextOfDocument(EntryText(entries, "OEBPS/text/2.xhtml")),
              Gbk("第二章 空的 <空>"));
    // Bytes that are not valid GBK become whatever a round trip through UTF-8 makes of them, so
    // the expectation follows the converter instead of spelling out the replacements.
    EXPECT_EQ(testing::ChapterTextOfDocument(EntryText(entries, "OEBPS/text/5.xhtml")),
              Utf8ToGbk(GbkToUtf8(kBadBytesChapter)));
}

// Readers recognise an EPUB by its first local file header: the zip signature, compression method
// 0 at offset 8, a name length of 8 and an extra-field length of 0 at offsets 26 to 29, then the
// name and the content straight from offset 30.
TEST_F(EpubWriterTest, MimetypeComesFirstStoredAndPlainAsReadersLookForIt) {
    EpubBook book{Gbk("书名"), Gbk("作者"), {Chapter(Gbk("第一章\r\n正文"))}};
    ASSERT_TRUE(WriteEpub("book.epub", book));
    const std::string bytes = ReadWholeFile("book.epub").value_or("");
    // 58 bytes is the 30-byte header plus the 8-byte name plus the 20-byte content, the least the
    // checks below read.
    ASSERT_GT(bytes.size(), 58u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(8, 2), std::string("\0\0", 2)) << "stored, not compressed";
    EXPECT_EQ(bytes.substr(26, 4), std::string("\x08\0\0\0", 4)) << "no extra field";
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");

    const std::vector<ZipEntry> entries = testing::ReadZipEntries("book.epub");
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries[0].stored);
    // Every entry after mimetype in this book is compressed.
    for (size_t k = 1; k < entries.size(); ++k) EXPECT_FALSE(entries[k].stored) << entries[k].name;
}

TEST_F(EpubWriterTest, PackageNamesTitleAuthorLanguageAndAStableIdentifier) {
    EpubBook book{Gbk("书名"), Gbk("作者"), {Chapter(Gbk("第一章\r\n正文"))}};
    ASSERT_TRUE(WriteEpub("book.epub", book));
    // 45 characters are the 9 of "urn:uuid:" plus the 36 of a textual UUID.
    const std::string identifier = BookIdentifier(book.title, book.author);
    EXPECT_EQ(identifier.size(), 45u);
    EXPECT_EQ(identifier.substr(0, 9), "urn:uuid:");
    EXPECT_NE(identifier, BookIdentifier(book.title, Gbk("别人")));
    // Moving a character between title and author changes the identifier, so the two are not
    // simply joined before the identifier is derived.
    EXPECT_NE(BookIdentifier("ab", "c"), BookIdentifier("a", "bc"));

    const std::vector<ZipEntry> entries = testing::ReadZipEntries("book.epub");
    const std::string package = EntryText(entries, "OEBPS/content.opf");
    // Title and author are given in GBK but must appear in the package as UTF-8, next to a fixed
    // language of zh.
    for (const std::string& part : std::vector<std::string>{
             "<dc:title>书名</dc:title>", "<dc:creator>作者</dc:creator>",
             "<dc:language>zh</dc:language>", ">" + identifier + "</dc:identifier>"}) {
        EXPECT_TRUE(Contains(package, part)) << part;
    }
    // The NCX carries the same identifier in its content attribute, and the stylesheet indents
    // paragraphs by 2em.
    EXPECT_TRUE(Contains(EntryText(entries, "OEBPS/toc.ncx"), "content=\"" + identifier + "\""));
    EXPECT_TRUE(Contains(EntryText(entries, "OEBPS/style.css"), "text-indent: 2em"));

    // Written again, the book keeps its identifier.
    ASSERT_TRUE(WriteEpub("book.epub", book));
    // The identifier depends only on title and author, so writing the same book again reproduces
    // it.
    EXPECT_TRUE(
        Contains(EntryText(testing::ReadZipEntries("book.epub"), "OEBPS/content.opf"), identifier));

    // No author: no creator rather than an empty one.
    book.author.clear();
    ASSERT_TRUE(WriteEpub("anonymous.epub", book));
    EXPECT_FALSE(Contains(EntryText(testing::ReadZipEntries("anonymous.epub"), "OEBPS/content.opf"),
                          "dc:creator"));
}

// More chapters than are made ahead of the archive at once: each still lands in its place.
TEST_F(EpubWriterTest, ManyChaptersComeOutInTheirOrder) {
    // Each chapter gets 7n extra bytes, a length of its own, so a document landing in the wrong
    // slot shows as a text mismatch.
    EpubBook book{Gbk("书名"), Gbk("作者"), {}};
    for (int number = 1; number <= 300; ++number) {
        book.chapters.push_back(Chapter(Gbk("第" + std::to_string(number) + "章\r\n正文") +
                                        std::string(static_cast<size_t>(number) * 7, 'x')));
    }
    ASSERT_TRUE(WriteEpub("book.epub", book));
    const std::vector<ZipEntry> entries = testing::ReadZipEntries("book.epub");
    // The 300 chapter documents follow six other entries, so chapter n is entry 5 + n.
    ASSERT_EQ(entries.size(), 306u);
    for (int number = 1; number <= 300; ++number) {
        const ZipEntry& entry = entries[5 + number];
        ASSERT_EQ(entry.name, "OEBPS/text/" + std::to_string(number) + ".xhtml");
        EXPECT_EQ(testing::ChapterTextOfDocument(entry.bytes),
                  Gbk("第" + std::to_string(number) + "章\r\n正文") +
                      std::string(static_cast<size_t>(number) * 7, 'x'));
    }
}

// A book with no chapters is refused before any file appears. A missing parent folder fails, and
// so does a name held by a folder, which is left as it was.
TEST_F(EpubWriterTest, AFailedWriteLeavesNothingAndReportsFailure) {
    EpubBook book{Gbk("书名"), "", {}};
    EXPECT_FALSE(WriteEpub("empty.epub", book)) << "a book without chapters";
    EXPECT_FALSE(std::filesystem::exists("empty.epub"));

    book.chapters = {Chapter(Gbk("第一章\r\n正文"))};
    EXPECT_FALSE(WriteEpub("missing/folder/book.epub", book));
    std::filesystem::create_directory("taken.epub");
    EXPECT_FALSE(WriteEpub("taken.epub", book)) << "the name belongs to a folder";
    EXPECT_TRUE(std::filesystem::is_directory("taken.epub"));

    // An old book is replaced whole by a good write.
    ASSERT_TRUE(WriteFileAtomically("book.epub", "old"));
    ASSERT_TRUE(WriteEpub("book.epub", book));
    // Seven entries, the six fixed ones plus the single chapter, show that the three-byte old file
    // was replaced rather than kept or appended to.
    EXPECT_EQ(testing::ReadZipEntries("book.epub").size(), 7u);

    // Nothing but the books and the chapter folder is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // No temporary file from the failed or successful writes remains, and there is no empty.epub.
    EXPECT_EQ(names, (std::vector<std::string>{"book", "book.epub", "taken.epub"}));
}

}  // namespace
}  // namespace lorvane
