// The merge of a book's saved chapters into one file.
#include "core/book/book_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/book/book_files.h"
#include "core/files/file_io.h"
#include "support/chapter_pages.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::ChapterRows;
using testing::TemporaryWorkDir;

const std::string kSeparator = "\r\n\r\n";

// A missing or unreadable file reads as '<missing>', so it fails the comparison instead of
// stopping the test.
std::string ReadFile(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or("<missing>");
}

// Names only the folder's direct entries, to check that merging leaves no temporary file behind.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(MergeBook, JoinsDoneRowsByPosition) {
    TemporaryWorkDir dir;
    const std::string title = "book";
    std::filesystem::create_directory(BookFolderPath(title));
    for (int row = 0; row < 3; ++row) {
        WriteFileAtomically(ChapterFilePath(title, row),
                            std::string(1, static_cast<char>('A' + row)));
    }
    struct Case {
        const char* name;
        std::vector<bool> done;
        bool deleteSecondFile;
        std::string expected;
    };
    // A separator follows each done row except the table's last, whatever the next row's status,
    // so 'last row failed' still ends in one after B. A done row with no file adds empty text
    // between its two separators. Only the last case deletes the second file, because the removal
    // stays for every later case.
    const Case cases[] = {
        {"all done", {true, true, true}, false, "A\r\n\r\nB\r\n\r\nC"},
        {"last row failed", {true, true, false}, false, "A\r\n\r\nB\r\n\r\n"},
        {"first row failed", {false, true, true}, false, "B\r\n\r\nC"},
        {"none done", {false, false, false}, false, ""},
        {"done row without its file", {true, true, true}, true, "A\r\n\r\n\r\n\r\nC"},
    };
    for (const Case& c : cases) {
        if (c.deleteSecondFile) std::filesystem::remove(ChapterFilePath(title, 1));
        ChapterTable table;
        std::vector<ChapterRow> rows = ChapterRows(3);
        for (int row = 0; row < 3; ++row) {
            rows[row].status = c.done[row] ? RowStatus::kDone : RowStatus::kFailed;
            // The numbers run 3, 2, 1 against the rows, so the expected order shows that the merge
            // goes by row position.
            rows[row].number = std::to_string(3 - row);  // the number column plays no part
        }
        table.SetRows(rows);
        ASSERT_TRUE(MergeBook(table, PlainBookPaths(title, ""))) << c.name;
        EXPECT_EQ(ReadFile("book().txt"), c.expected) << c.name;
    }
    // After five merges into the same book file, only the folder and the book remain.
    EXPECT_EQ(FilesIn("."), (std::set<std::string>{"book", "book().txt"}));
}

TEST(MergeBook, ChaptersOfMegabytesArriveWholeAndInOrder) {
    // The book goes out through a buffer of 1 MiB: chapters across, beyond and within its edges.
    TemporaryWorkDir dir;
    const std::string title = "big";
    std::filesystem::create_directory(BookFolderPath(title));
    // A fixed seed gives the same bytes on every run; random bytes include zeros and line breaks,
    // so the comparison checks bytes, not text.
    std::mt19937 random(3);
    std::vector<ChapterRow> rows = ChapterRows(4);
    std::string expected;
    // Against the 1 MiB buffer of 1,048,576 bytes, the first chapter fits inside it. The second
    // runs from byte 700,004 to 2,200,004 and crosses two edges. The empty chapter adds only its
    // separator, and the last lies within the third MiB.
    const size_t sizes[] = {700'000, 1'500'000, 0, 300'000};
    for (int row = 0; row < 4; ++row) {
        std::string chapter(sizes[row], '\0');
        for (char& byte : chapter) byte = static_cast<char>(random());
        ASSERT_TRUE(WriteFileAtomically(ChapterFilePath(title, row), chapter));
        rows[row].status = RowStatus::kDone;
        expected += chapter + (row < 3 ? kSeparator : "");
    }
    ChapterTable table;
    table.SetRows(rows);
    ASSERT_TRUE(MergeBook(table, PlainBookPaths(title, "a")));
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing megabytes of both
    // strings.
    EXPECT_TRUE(ReadFile("big(a).txt") == expected);
}

}  // namespace
}  // namespace lorvane
