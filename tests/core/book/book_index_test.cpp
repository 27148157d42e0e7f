#include "core/book/book_index.h"

#include <gtest/gtest.h>

#include "core/book/book_place.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::TemporaryWorkDir;

BookIdentity Book(const std::string& list, const std::string& author = Gbk("某人")) {
    return {list, Gbk("书名"), author};
}

TEST(BookIndex, ReadsBackWhatItWritesWhateverThePageGaveIt) {
    BookIndex index;
    // A backslash trail byte (81 5C), tabs and line breaks from a page survive the text format.
    index.book = {"http://x.example/b/1/\t\\", Gbk("书\r\n名") + "\x81\x5C", ""};
    index.chapters[1] = {"http://x.example/b/1/1.html", Gbk("第一章\t开始"), 1234};
    index.chapters[12] = {"/b/1/12.html?a=\\n", "\x81\x5C", 0};
    const std::string text = FormatBookIndex(index);
    EXPECT_EQ(ParseBookIndex(text), index);
    // One line per chapter, the file named as on disk, for a person to read.
    EXPECT_NE(text.find("\n12.txt\t0\t/b/1/12.html?a=\\\\n\t"), std::string::npos) << text;
    EXPECT_NE(text.find(Gbk("目录网址\t")), std::string::npos);  // GBK, like the chapter files

    EXPECT_FALSE(ParseBookIndex("# no book here\n1.txt\t5\ta\tb\n"));
    // Lines of another kind, or broken ones, are passed over.
    const std::optional<BookIndex> lenient = ParseBookIndex(
        Gbk("目录网址\thttp://x/\r\n0.txt\t1\ta\tb\n2.txt\tx\ta\tb\n3.txt\t9\ta\tb\nnew\tkey\n"));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->chapters.size(), 1u);
    EXPECT_EQ(lenient->chapters.at(3).size, 9u);
}

TEST(BookIndexKeeper, KeepsTheIndexOnDiskTrueWhileFilesAreReplaced) {
    // Files of the run's list, and files the index holds beyond it (a longer list before), alike.
    for (int rowCount : {0, 1, 2}) {
        SCOPED_TRACE(rowCount);
        TemporaryWorkDir dir;
        std::filesystem::create_directory("b");
        BookIndexKeeper keeper("b", {Book("L"), {{7, {"/7", "seven", 5}}}}, rowCount);
        ASSERT_TRUE(keeper.Save());  // the folder is the book's from the start
        EXPECT_EQ(ReadBookIndex("b")->chapters.size(), 1u);
        keeper.Saved(2, {"/2", "two", 3});
        keeper.Saved(1, {"/1", "one", 3});
        EXPECT_EQ(ReadBookIndex("b")->chapters.size(), 1u);  // written now and then
        ASSERT_TRUE(keeper.Save());
        const std::optional<std::string> text = ReadWholeFile(BookIndexPath("b"));
        ASSERT_TRUE(text);
        EXPECT_LT(text->find("\n1.txt"), text->find("\n2.txt"));  // in the order of the files
        EXPECT_LT(text->find("\n2.txt"), text->find("\n7.txt"));

        // File 2 is about to hold another chapter: the index on disk stops vouching for it first.
        keeper.BeforeWrite(2, "/other");
        EXPECT_EQ(ReadBookIndex("b")->chapters.count(2), 0u);
        keeper.BeforeWrite(1, "/1");  // the same chapter again: nothing to take back
        EXPECT_EQ(ReadBookIndex("b")->chapters.count(1), 1u);
        keeper.Forget(1);
        keeper.Forget(7);
        ASSERT_TRUE(keeper.Save());
        EXPECT_TRUE(ReadBookIndex("b")->chapters.empty());
    }
}

TEST(ChooseBookPlace, GivesEachBookAFolderOfItsOwn) {
    TemporaryWorkDir dir;
    const std::string title = Gbk("书名");
    auto claim = [](const BookPaths& paths, const BookIdentity& book) {
        std::filesystem::create_directory(paths.folder);
        ASSERT_TRUE(WriteBookIndex(paths.folder, {book, {}}));
    };

    // A new book takes the title's folder, and finds it again.
    BookPlace first = ChooseBookPlace(Book("L1"));
    EXPECT_EQ(first.paths, PlainBookPaths(title, Gbk("某人")));
    EXPECT_FALSE(first.index);
    claim(first.paths, Book("L1"));
    EXPECT_TRUE(ChooseBookPlace(Book("L1")).index);

    // Another author's book of that title: the title with the author, and its own book file.
    const BookPlace other = ChooseBookPlace(Book("L2", Gbk("别人")));
    EXPECT_EQ(other.paths.folder, std::filesystem::path("书名(别人)"));
    EXPECT_EQ(other.paths.book, std::filesystem::path("书名(别人).txt"));
    claim(other.paths, Book("L2", Gbk("别人")));

    // The same title and author from another list: "书名(某人).txt" is the first book's, so a
    // numbered folder and book.
    const BookPlace mirror = ChooseBookPlace(Book("L3"));
    EXPECT_EQ(mirror.paths.folder, std::filesystem::path("书名(某人)(2)"));
    EXPECT_EQ(mirror.paths.book, std::filesystem::path("书名(某人)(2).txt"));
    claim(mirror.paths, Book("L3"));
    EXPECT_EQ(ChooseBookPlace(Book("L4")).paths.folder, std::filesystem::path("书名(某人)(3)"));

    // Each is found again, even once the title's folder has gone.
    std::filesystem::remove_all(first.paths.folder);
    EXPECT_EQ(ChooseBookPlace(Book("L2", Gbk("别人"))).paths, other.paths);
    EXPECT_EQ(ChooseBookPlace(Book("L3")).paths, mirror.paths);

    // A folder without an index (an earlier version's) is taken as it is.
    std::filesystem::create_directory(first.paths.folder);
    const BookPlace old = ChooseBookPlace(Book("L5"));
    EXPECT_EQ(old.paths.folder, first.paths.folder);
    EXPECT_TRUE(old.unindexedFolder);

    // A file in the folder's place, or an index that cannot be read, is kept off.
    std::filesystem::remove_all(first.paths.folder);
    ASSERT_TRUE(WriteFileAtomically(first.paths.folder, "file"));
    EXPECT_EQ(ChooseBookPlace(Book("L6", "x")).paths.folder, std::filesystem::path("书名(x)"));
    std::filesystem::remove(first.paths.folder);
    std::filesystem::create_directory(first.paths.folder);
    ASSERT_TRUE(WriteFileAtomically(BookIndexPath(first.paths.folder), "garbage"));
    EXPECT_EQ(ChooseBookPlace(Book("L6", "x")).paths.folder, std::filesystem::path("书名(x)"));
}

}  // namespace
}  // namespace lorvane
