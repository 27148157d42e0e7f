// Reading an EPUB back in tests: its entries, epubcheck's verdict on it, and the text of a chapter
// document in the form of a chapter file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::testing {

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // not compressed
};

// Every entry in archive order; empty when the file is no readable archive.
std::vector<ZipEntry> ReadZipEntries(const std::filesystem::path& path);

// epubcheck's report on the book when it found anything (errors, warnings, usage notes); empty
// text when it reports no errors and no warnings; nothing when epubcheck is not installed.
std::optional<std::string> EpubcheckFindings(const std::filesystem::path& path);

// A chapter document's heading and paragraphs, unescaped, joined by "\r\n", in GBK.
std::string ChapterTextOfDocument(std::string_view xhtml);

// A chapter file's text the way the EPUB keeps it: every line (a line feed ends one, a carriage
// return before it goes with it) trimmed of blanks, blank lines left out, joined by "\r\n".
std::string ParagraphsOfChapterFile(std::string_view gbk);

}  // namespace lorvane::testing
