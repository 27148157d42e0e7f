// A book's chapter files written as one EPUB, atomically: the archive is built under a temporary
// name beside the book and renamed over any old one, so a failed or interrupted write leaves the
// old book (or none), never half a book.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lorvane {

struct EpubChapter {
    // A chapter file (GBK): the title line, then the body. A missing file reads as empty.
    std::filesystem::path file;
    // The heading when the file's title line is blank (an empty file, above all).
    std::string fallbackTitle;  // GBK
};

struct EpubBook {
    std::string title;   // GBK
    std::string author;  // GBK; may be empty
    std::vector<EpubChapter> chapters;
    // When the book was made, as its metadata and the times of its archive's entries say: now
    // when not given. A given time gives a book the same bytes each time it is written.
    std::optional<std::time_t> modified{};
};

// Writes the book to `path`: "mimetype" first and stored, then the container, the package
// document, the navigation document, the NCX, the stylesheet and one document per chapter in the
// given order. Each chapter's file is read when the archive is written, one at a time, so the
// book is never held in memory whole. Returns false, leaving any old file, when the book has no
// chapter or cannot be written.
bool WriteEpub(const std::filesystem::path& path, const EpubBook& book);

}  // namespace lorvane
