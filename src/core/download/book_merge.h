// Joining a book's saved chapters, in list order, into one text file beside the book folder.
#pragma once

#include "core/chapters/chapter_table.h"
#include "core/download/book_files.h"

namespace lorvane {

// Takes every row whose chapter is saved (kDone, or kSaved by an earlier run), reads the chapter
// file of its current position in `paths.folder` (a missing file gives no bytes) and writes the
// chapter files joined by "\r\n\r\n" (none after the list's last row) to `paths.book`, atomically.
// Returns whether the book was written.
bool MergeBook(const ChapterTable& table, const BookPaths& paths);

// Rows that MergeBook leaves out: those whose chapter is not saved.
int UnsavedRowCount(const ChapterTable& table);

}  // namespace lorvane
