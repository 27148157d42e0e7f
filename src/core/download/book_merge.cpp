#include "core/download/book_merge.h"

#include <string>

#include "core/files/file_io.h"

namespace lorvane {

bool MergeBook(const ChapterTable& table, const BookPaths& paths) {
    static constexpr std::string_view kSeparator = "\r\n\r\n";
    const std::vector<ChapterRow> rows = table.Rows();
    AtomicFileWriter book(paths.book);
    for (size_t index = 0; index < rows.size(); ++index) {
        if (!IsSaved(rows[index].status)) continue;
        book.AppendFile(ChapterFileInFolder(paths.folder, static_cast<int>(index)));
        // Every merged chapter but the one of the list's last row is followed by the separator.
        if (index + 1 < rows.size()) book.Append(kSeparator);
    }
    return book.Commit();
}

int UnsavedRowCount(const ChapterTable& table) {
    int unsaved = 0;
    for (const ChapterRow& row : table.Rows()) unsaved += !IsSaved(row.status);
    return unsaved;
}

}  // namespace lorvane
