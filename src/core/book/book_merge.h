// Joining a book's saved chapters, in list order, into one text file beside the book folder, and
// into an EPUB beside that.
#pragma once

#include <string_view>

#include "core/book/book_files.h"
#include "core/chapters/chapter_table.h"

namespace lorvane {

// Whether the merge takes the row: its chapter file is saved, by this run or an earlier one.
inline bool IsMergedRow(const ChapterRow& row) {
    return IsSaved(row.status);
}

// Takes every row that IsMergedRow, reads the chapter file of its current position in
// `paths.folder` (a missing file gives no bytes) and writes the chapter files joined by "\r\n\r\n"
// (none after the list's last row) to `paths.book`, atomically. Returns whether the book was
// written.
bool MergeBook(const ChapterTable& table, const BookPaths& paths);

// The same rows as an EPUB at `paths.epub`, atomically: one document per row, its heading the
// chapter file's title line (the row's title when the file has none), the book's title and author
// in its metadata. Returns whether the book was written; a book without any saved row is not.
bool WriteBookEpub(const ChapterTable& table, const BookPaths& paths, std::string_view title,
                   std::string_view author);

// Rows that MergeBook leaves out: those whose chapter is not saved.
int UnsavedRowCount(const ChapterTable& table);

}  // namespace lorvane
