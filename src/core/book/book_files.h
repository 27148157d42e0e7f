// Where a book's files live: the book folder in the working directory, one chapter file per row
// named by the row's position, and the merged book beside the folder. The title and author come
// from a web page, so every name made from them goes through SafeFileName: the result is always a
// single plain UTF-8 file name inside the working directory. Windows show the real title.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lorvane {

// Longest file name this program makes, in bytes. Below the file system's 255 so that the temporary
// name of an atomic write (the name plus ".tmp.<pid>.<n>") still fits.
inline constexpr size_t kMaxFileNameBytes = 200;

// A file name (UTF-8) for the GBK text `stem` followed by the ASCII `suffix`. "/", "\" and control
// bytes (zero included) become "_"; a stem that would name "", "." or ".." becomes underscores; a
// long stem is cut at a character boundary so that stem and suffix fit kMaxFileNameBytes.
std::string SafeFileName(std::string_view stem, std::string_view suffix = {});

// The book folder, relative to the working directory.
std::filesystem::path BookFolderPath(std::string_view title);
// Creates the book folder when it is missing, as a run starts, and removes the temporary files that
// writers killed part-way left in it and beside it (where the merged book goes). False when the
// folder is not there afterwards.
bool MakeBookFolder(const std::filesystem::path& folder);
// The chapter file of the row at `rowIndex` (0-based): "<book folder>/<rowIndex + 1>.txt".
std::filesystem::path ChapterFilePath(std::string_view title, int rowIndex);
// The same for a book folder already made from the title, for loops over many rows.
std::filesystem::path ChapterFileInFolder(const std::filesystem::path& bookFolder, int rowIndex);
// The merged book: "<title>(<author>).txt" beside the book folder.
std::filesystem::path MergedBookPath(std::string_view title, std::string_view author);
// Its EPUB: "<title>(<author>).epub" beside it.
std::filesystem::path EpubBookPath(std::string_view title, std::string_view author);

// Where one book's files go: its folder of chapter files, the merged book beside it, and its EPUB.
struct BookPaths {
    std::filesystem::path folder;
    std::filesystem::path book;
    std::filesystem::path epub;
    bool operator==(const BookPaths&) const = default;
};
// The usual place: BookFolderPath(title), MergedBookPath(title, author) and EpubBookPath(title,
// author). A book whose title another book's folder already has goes elsewhere (book_place.h).
BookPaths PlainBookPaths(std::string_view title, std::string_view author);

}  // namespace lorvane
