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

}  // namespace

ListComparison CompareWithList(const ShelfBook& book, const ChapterListResult& list, bool epub) {
    ListComparison comparison;
    comparison.rows = static_cast<int>(list.rows.size());
    comparison.otherBook = list.title != book.book.title || list.author != book.book.author;
    comparison.paths = ChooseBookPlace(book.book).paths;
    const std::optional<BookIndex> index = ReadBookIndex(book.folder);
    // The chapters the folder holds, and whether each lies at its row of the new list already.
    std::set<std::string> held;
    bool allInPlace = true;
    if (index) {
        for (const auto& [number, chapter] : index->chapters) {
            if (!HoldsIndexedChapter(book.folder, number, chapter)) continue;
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
