// The books of a work folder, as the bookshelf lists them: every folder that holds a book index
// (book_index.h), read from its index alone, so that hundreds of books list at once. A folder whose
// index is damaged or was edited by hand is listed with what is wrong, and left alone by every
// check and update.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/book/book_index.h"
#include "core/rules/rule_file.h"

namespace lorvane {

// What keeps a book from being checked or updated.
enum class ShelfProblem {
    kNone,
    kUnreadableIndex,  // the index cannot be read
    kNotAnIndex,       // the index names no chapter-list address: it is damaged
    kStrangeLine,      // a line of the index is of no kind the program writes: edited by hand
    kNoWebAddress,     // the index's chapter-list address is no web address
    kNoRule,           // no rule of the rule file is for the book's site
};

struct ShelfBook {
    std::filesystem::path folder;                   // the book folder, relative to the work folder
    BookIdentity book;                              // from the index, GBK
    std::string site;                               // the list address's site, GBK
    int savedChapters = 0;                          // chapter files the index names
    std::filesystem::file_time_type lastChanged{};  // when the index was last written
    std::string ruleName;  // GBK: the first rule for the site; empty when there is none
    ShelfProblem problem = ShelfProblem::kNone;
    int strangeLine = 0;  // kStrangeLine: the line, from 1
    // An update was cut short while it renamed the book's files; the next update finishes it.
    bool renamesPending = false;

    bool CanBeUpdated() const { return problem == ShelfProblem::kNone; }
};

// The books in the book folders of `workFolder`, by folder name. `rules` decide each book's rule:
// the first whose site is the book's.
std::vector<ShelfBook> ReadShelfBooks(const std::filesystem::path& workFolder,
                                      const std::vector<DownloadRule>& rules);

}  // namespace lorvane
