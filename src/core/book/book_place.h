// Which folder a book's chapters go to. A book is known by its index (book_index.h), so two books
// with one title never share a folder: the first takes the folder named after the title, as every
// book did before, and another gets the title with its author, "书名(作者)", beside it (with a
// number behind when even that is another book's: "书名(作者)(2)"). Each keeps its own merged
// book: "书名(作者).txt" for those two, "书名(作者)(2).txt" and so on for the rest, and so its
// EPUB.
#pragma once

#include <optional>

#include "core/book/book_files.h"
#include "core/book/book_index.h"

namespace lorvane {

struct BookPlace {
    BookPaths paths;
    // The book's own index, when its folder has one.
    std::optional<BookIndex> index;
    // The folder exists without an index: written by an earlier version of the program (or a run
    // that ended before its first chapter), whose chapter files cannot be vouched for.
    bool unindexedFolder = false;
};

// The folder holding the book's index, or else the first of its candidate folders that is free:
// missing, or a folder without an index.
BookPlace ChooseBookPlace(const BookIdentity& book);

}  // namespace lorvane
