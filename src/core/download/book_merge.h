// Joining a book's saved chapters, in list order, into one text file beside the book folder.
#pragma once

#include <string_view>

#include "core/chapters/chapter_table.h"

namespace lorvane {

// Takes every row whose status is kDone, reads the chapter file of its current position (a
// missing file gives no bytes) and writes the chapter files joined by "\r\n\r\n" (none after the
// list's last row) to MergedBookPath(title, author), atomically. Returns whether the book was
// written.
bool MergeBook(const ChapterTable& table, std::string_view title, std::string_view author);

// Rows that MergeBook leaves out: those whose chapter is not saved.
int UnsavedRowCount(const ChapterTable& table);

}  // namespace lorvane
