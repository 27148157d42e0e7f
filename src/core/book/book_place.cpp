#include "core/book/book_place.h"

#include <system_error>
#include <vector>

namespace lorvane {
namespace {

enum class FolderState { kMissing, kUnindexed, kOurs, kTaken };

// Candidate 0 is the title's folder; 1 the title with the author, sharing candidate 0's book file
// names; from 2 on the title with the author and the candidate's number.
BookPaths CandidatePaths(const BookIdentity& book, int candidate) {
    BookPaths paths = PlainBookPaths(book.title, book.author);
    if (candidate == 0) return paths;
    const std::string stem = book.title + "(" + book.author + ")";
    paths.folder = SafeFileName(stem);
    if (candidate == 1) return paths;
    const std::string number = "(" + std::to_string(candidate) + ")";
    return {SafeFileName(stem, number), SafeFileName(stem, number + ".txt"),
            SafeFileName(stem, number + ".epub")};
}

FolderState StateOf(const std::filesystem::path& folder, const BookIdentity& book,
                    std::optional<BookIndex>& index) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found) return FolderState::kMissing;
    if (status.type() != std::filesystem::file_type::directory) return FolderState::kTaken;
    if (!std::filesystem::exists(BookIndexPath(folder), error) && !error) {
        return FolderState::kUnindexed;
    }
    // An index that cannot be read is taken for another book's: this book keeps off it.
    index = ReadBookIndex(folder);
    return index && index->book == book ? FolderState::kOurs : FolderState::kTaken;
}

}  // namespace

BookPlace ChooseBookPlace(const BookIdentity& book) {
    std::optional<BookPlace> free;
    std::optional<BookIndex> firstIndex;  // of the title's folder
    // Numbered folders are made in turn, so the first missing one ends the search; the first two
    // are always looked at, as the book may have left the title's folder to another.
    for (int candidate = 0;; ++candidate) {
        const BookPaths paths = CandidatePaths(book, candidate);
        std::optional<BookIndex> index;
        const FolderState state = StateOf(paths.folder, book, index);
        if (state == FolderState::kOurs) return {paths, std::move(index), false};
        if (candidate == 0) firstIndex = index;
        // The title's folder holding a book of this author already owns the book file name
        // "书名(作者).txt" that candidate 1 would share.
        const bool bookFileTaken =
            candidate == 1 && firstIndex && firstIndex->book.author == book.author;
        if (!free && !bookFileTaken &&
            (state == FolderState::kMissing || state == FolderState::kUnindexed)) {
            free = BookPlace{paths, std::nullopt, state == FolderState::kUnindexed};
        }
        if (candidate >= 2 && state == FolderState::kMissing) return *free;
    }
}

}  // namespace lorvane
