/*
 * Lists the book folders of a work folder for the shelf. ReadShelfBooks builds a site-to-rule-name
 * map once, walks the work folder's direct subfolders, and keeps only those that hold an index
 * file. Each of those is read through ReadShelfBook, which fills a ShelfBook from the index text
 * alone and records at most one problem. The result is sorted by folder path.
 */
#include "core/shelf/shelf_books.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/book/rename_journal.h"
#include "core/files/file_io.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// The error_code overload never throws, so a path that cannot be looked at counts as absent.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The first rule's name for each site.
std::map<std::string, std::string> RuleNamesBySite(const std::vector<DownloadRule>& rules) {
    std::map<std::string, std::string> names;
    for (const DownloadRule& rule : rules) {
        // emplace never replaces, so when rules A then B are for one site, that site maps to A's
        // name.
        names.emplace(SiteOfAddress(rule.Field(RuleField::kAddress)), rule.name);
    }
    return names;
}

// The book of one folder whose index file is `indexFile`.
ShelfBook ReadShelfBook(const std::filesystem::path& folder, const std::filesystem::path& indexFile,
                        const std::map<std::string, std::string>& ruleNames) {
    ShelfBook book;
    book.folder = folder;
    std::error_code error;
    // On error this gives file_time_type::min() instead of throwing, and the book is still listed.
    book.lastChanged = std::filesystem::last_write_time(indexFile, error);
    book.renamesPending = Exists(RenameJournalPath(folder));
    const std::optional<std::string> text = ReadWholeFile(indexFile);
    if (!text) {
        book.problem = ShelfProblem::kUnreadableIndex;
        return book;
    }
    const BookIndexSummary summary = SummarizeBookIndex(*text);
    book.book = summary.book;
    book.savedChapters = summary.chapters;
    book.site = SiteOfAddress(book.book.listAddress);
    // Only the first problem found is kept: a missing list address hides a strange line, and both
    // hide an address that is no web address.
    if (!summary.hasListAddress) {
        book.problem = ShelfProblem::kNotAnIndex;
    } else if (summary.strangeLine != 0) {
        book.problem = ShelfProblem::kStrangeLine;
        book.strangeLine = summary.strangeLine;
    } else if (!IsWebAddress(book.book.listAddress) || book.site.empty()) {
        book.problem = ShelfProblem::kNoWebAddress;
    }
    const auto rule = ruleNames.find(book.site);
    if (rule != ruleNames.end()) {
        book.ruleName = rule->second;
    } else if (book.problem == ShelfProblem::kNone) {
        book.problem = ShelfProblem::kNoRule;
    }
    return book;
}

}  // namespace

std::vector<ShelfBook> ReadShelfBooks(const std::filesystem::path& workFolder,
                                      const std::vector<DownloadRule>& rules) {
    const std::map<std::string, std::string> ruleNames = RuleNamesBySite(rules);
    std::vector<ShelfBook> books;
    std::error_code error;
    // A work folder that cannot be opened sets error and yields no entries, so the result is
    // empty.
    for (const auto& entry : std::filesystem::directory_iterator(workFolder, error)) {
        std::error_code entryError;
        if (!entry.is_directory(entryError)) continue;
        // With "." as the work folder, each book keeps its bare folder name; otherwise it keeps
        // workFolder joined with the name.
        const std::filesystem::path folder =
            workFolder == "." ? entry.path().filename() : entry.path();
        const std::filesystem::path indexFile = BookIndexPath(folder);
        if (!Exists(indexFile)) continue;  // not a book folder, or one of an earlier version
        books.push_back(ReadShelfBook(folder, indexFile, ruleNames));
    }
    std::sort(books.begin(), books.end(),
              [](const ShelfBook& a, const ShelfBook& b) { return a.folder < b.folder; });
    return books;
}

}  // namespace lorvane
