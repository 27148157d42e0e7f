// Joining a book's saved chapters, in list order, into one text file beside the book folder, and
// into an EPUB beside that.
#pragma once

#include <string_view>

#include "core/chapters/chapter_table.h"

namespace lorvane {

// Whether the merge takes the row: its chapter file is saved.
inline bool IsMergedRow(const ChapterRow& row) {
    return row.status == RowStatus::kDone;
}

// Takes every row that IsMergedRow, reads the chapter file of its current position (a
// missing file gives no bytes) and writes the chapter files joined by "\r\n\r\n" (none after the
// list's last row) to MergedBookPath(title, author), atomically. Returns whether the book was
// written.
bool MergeBook(const ChapterTable& table, std::string_view title, std::string_view author);

// The same rows as an EPUB at EpubBookPath(title, author), atomically: one document per row, its
// heading the chapter file's title line (the row's title when the file has none). Returns whether
// the book was written; a book without any saved row is not.
bool WriteBookEpub(const ChapterTable& table, std::string_view title, std::string_view author);

// Rows that MergeBook leaves out: those whose chapter is not saved.
int UnsavedRowCount(const ChapterTable& table);

}  // namespace lorvane
