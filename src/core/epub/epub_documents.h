// The files inside an EPUB 3 book (with an EPUB 2 table of contents for older readers): package
// document, navigation document, NCX, stylesheet and one XHTML document per chapter. Every text
// handed in as "markup" has been through XmlTextOfGbk; every document comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

struct EpubMetadata {
    std::string title;       // markup
    std::string author;      // markup; no creator is named when empty
    std::string identifier;  // BookIdentifier
    std::string modified;    // "CCYY-MM-DDThh:mm:ssZ"
};

// One chapter of the book's reading order.
struct EpubTocEntry {
    std::string heading;  // markup
};

// Where the package document and the chapters lie inside the book.
inline constexpr std::string_view kPackagePath = "OEBPS/content.opf";
// "text/<number>.xhtml" for the chapter at `index` (from 0), relative to the package document.
std::string ChapterHref(size_t index);

std::string ContainerDocument();
std::string StyleSheet();
std::string PackageDocument(const EpubMetadata& metadata, size_t chapterCount);
std::string NavDocument(const EpubMetadata& metadata, const std::vector<EpubTocEntry>& toc);
std::string NcxDocument(const EpubMetadata& metadata, const std::vector<EpubTocEntry>& toc);

// A chapter's document: the heading, then every line of the GBK body that is not blank as one
// paragraph. A line ends at a line feed (a carriage return before it goes with it); the blanks
// that indent or close a line are left to the stylesheet's indent.
std::string ChapterDocument(std::string_view heading, std::string_view gbkBody);

// A URN holding a UUID made from title and author (GBK), so that the same book keeps its
// identifier each time it is written.
std::string BookIdentifier(std::string_view title, std::string_view author);

}  // namespace lorvane
