#include "download/book_merge.h"

#include <string>

#include "download/book_files.h"
#include "download/download_texts.h"
#include "files/file_io.h"

namespace lorvane {

bool MergeBook(const ChapterTable& table, std::string_view title, std::string_view author) {
    const std::vector<ChapterRow> rows = table.Rows();
    std::string book;
    for (size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].status != StatusDone()) continue;
        if (auto chapter = ReadWholeFile(ChapterFilePath(title, static_cast<int>(index)))) {
            book += *chapter;
        }
        // Every merged chapter but the one of the list's last row is followed by the separator.
        if (index + 1 < rows.size()) book += "\r\n\r\n";
    }
    return WriteFileAtomically(MergedBookPath(title, author), book);
}

}  // namespace lorvane
