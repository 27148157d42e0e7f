// What a book folder holds of its book's chapter list as the site shows it now, found without
// changing a file: how many chapters are new, and whether an update would change the folder at
// all. A book with nothing new whose files already match the list is left as it is.
#pragma once

#include "core/book/book_files.h"
#include "core/chapters/chapter_list_fetch.h"
#include "core/shelf/shelf_books.h"

namespace lorvane {

struct ListComparison {
    int rows = 0;
    // Rows whose chapter no file of the folder holds (a file the index names for it): what an
    // update downloads, unless it finds a file changed by hand since.
    int newChapters = 0;
    // An update would rename or set aside files, finish renames cut short, or write the merged book
    // (or the EPUB asked for) because it is missing.
    bool folderChanges = false;
    // The page now gives the book another title or author: an update would take it for another
    // book and download it whole into a new folder.
    bool otherBook = false;
    // Where an update puts the book: its folder, merged book and EPUB. Another folder than the
    // book's own when that holds the same book too (a copy of it).
    BookPaths paths;
};

// `list` is the book's list, fetched just now; `epub`: an update also writes the book's EPUB.
ListComparison CompareWithList(const ShelfBook& book, const ChapterListResult& list, bool epub);

}  // namespace lorvane
