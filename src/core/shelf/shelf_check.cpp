#include "core/shelf/shelf_check.h"

#include <set>
#include <string>
#include <system_error>

#include "core/book/book_place.h"

namespace lorvane {
namespace {

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The names of the files in `folder`.
std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace

ListComparison CompareWithList(const ShelfBook& book, const ChapterListResult& list, bool epub) {
    ListComparison comparison;
    comparison.rows = static_cast<int>(list.rows.size());
    comparison.otherBook = list.title != book.book.title || list.author != book.book.author;
    comparison.paths = ChooseBookPlace(book.book).paths;
    const std::optional<BookIndex> index = ReadBookIndex(book.folder);
    // The chapters the folder holds, and whether each lies at its row of the new list already.
    // One look at the folder's names, not a look at each file: hundreds of books of thousands of
    // chapters are checked at once, and the update looks at each file of the books it runs.
    const std::set<std::string> names = FileNames(book.folder);
    std::set<std::string> held;
    bool allInPlace = true;
    if (index) {
        for (const auto& [number, chapter] : index->chapters) {
            if (!names.count(ChapterFileInFolder({}, number - 1).string())) continue;
            held.insert(chapter.address);
            const bool inPlace =
                number <= comparison.rows &&
                list.addressPrefix + list.rows[number - 1].address == chapter.address;
            allInPlace = allInPlace && inPlace;
        }
    }
    for (const ChapterRow& row : list.rows) {
        if (!held.count(list.addressPrefix + row.address)) ++comparison.newChapters;
    }
    comparison.folderChanges = !allInPlace || book.renamesPending ||
                               !Exists(comparison.paths.book) ||
                               (epub && !Exists(comparison.paths.epub));
    return comparison;
}

}  // namespace lorvane
