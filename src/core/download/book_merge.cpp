#include "download/book_merge.h"

#include <string>
#include <system_error>

#include "download/book_files.h"
#include "download/download_texts.h"
#include "files/file_io.h"

namespace lorvane {

bool MergeBook(const ChapterTable& table, std::string_view title, std::string_view author) {
    static constexpr std::string_view kSeparator = "\r\n\r\n";
    const std::vector<ChapterRow> rows = table.Rows();
    std::vector<std::filesystem::path> files(rows.size());
    // Sized first, so that a book of many megabytes is not copied again each time it grows.
    size_t size = 0;
    for (size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].status != StatusDone()) continue;
        files[index] = ChapterFilePath(title, static_cast<int>(index));
        std::error_code error;
        const auto bytes = std::filesystem::file_size(files[index], error);
        size += (error ? 0 : bytes) + kSeparator.size();
    }
    std::string book;
    book.reserve(size);
    for (size_t index = 0; index < rows.size(); ++index) {
        if (files[index].empty()) continue;
        if (auto chapter = ReadWholeFile(files[index])) book += *chapter;
        // Every merged chapter but the one of the list's last row is followed by the separator.
        if (index + 1 < rows.size()) book += kSeparator;
    }
    return WriteFileAtomically(MergedBookPath(title, author), book);
}

}  // namespace lorvane
