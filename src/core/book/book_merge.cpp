/*
 * Builds a book's merged outputs from its chapter table. MergeBook streams each saved row's
 * chapter file into an atomic writer and commits it once; WriteBookEpub gathers the same rows'
 * files, paired with their row titles, for WriteEpub; UnsavedRowCount counts the rows both leave
 * out. Each takes one snapshot of the rows, and a row's zero-based position names its chapter
 * file.
 */
#include "core/book/book_merge.h"

#include <string>

#include "core/epub/epub_writer.h"
#include "core/files/file_io.h"
#include "core/log/log.h"

namespace lorvane {

bool MergeBook(const ChapterTable& table, const BookPaths& paths) {
    static constexpr std::string_view kSeparator = "\r\n\r\n";
    const std::vector<ChapterRow> rows = table.Rows();
    AtomicFileWriter book(paths.book);
    for (size_t index = 0; index < rows.size(); ++index) {
        if (!IsMergedRow(rows[index])) continue;
        // The row's position, not its number, picks the file: row 0 is the first chapter file.
        book.AppendFile(ChapterFileInFolder(paths.folder, static_cast<int>(index)));
        // Every merged chapter but the one of the list's last row is followed by the separator.
        if (index + 1 < rows.size()) book.Append(kSeparator);
    }
    // Nothing reaches paths.book before Commit, so a failed merge writes no partial book.
    const bool written = book.Commit();
    Log("merge", paths.book.string(), written ? " written" : " could not be written");
    return written;
}

bool WriteBookEpub(const ChapterTable& table, const BookPaths& paths, std::string_view title,
                   std::string_view author) {
    EpubBook book{std::string(title), std::string(author), {}};
    const std::vector<ChapterRow> rows = table.Rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        if (!IsMergedRow(rows[index])) continue;
        book.chapters.push_back(
            {ChapterFileInFolder(paths.folder, static_cast<int>(index)), rows[index].title});
    }
    return WriteEpub(paths.epub, book);
}

int UnsavedRowCount(const ChapterTable& table) {
    int unsaved = 0;
    // The bool adds as 0 or 1.
    for (const ChapterRow& row : table.Rows()) unsaved += !IsMergedRow(row);
    return unsaved;
}

}  // namespace lorvane
