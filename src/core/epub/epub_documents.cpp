/*
 * Builds each text file of the EPUB as one UTF-8 string: the container, the package document, the
 * navigation document, the NCX, the stylesheet and the chapters. ChapterId and ChapterHref turn a
 * chapter's index into its manifest id and its path, so the manifest, spine, navigation links and
 * NCX entries for index k all name the same chapter. Metadata and headings arrive as markup and
 * are pasted in as they are; only a chapter's body is escaped and converted here. BookIdentifier
 * stands apart and derives a URN from title and author.
 */
#include "core/epub/epub_documents.h"

#include <cstdio>

#include "core/epub/xml_text.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Begins every XML document here; the XHTML documents get it through XhtmlHead.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The start of an XHTML document up to the opening body tag. `stylesheet` is relative to it.
std::string XhtmlHead(std::string_view title, std::string_view stylesheet) {
    std::string head(kXmlDeclaration);
    head +=
        "<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"zh\" lang=\"zh\">\n"
        "<head>\n<title>";
    head += title;
    head += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"";
    // The navigation document passes "style.css" because nav.xhtml sits beside the stylesheet in
    // OEBPS; chapters pass "../style.css" from text/.
    head += stylesheet;
    head += "\"/>\n</head>\n<body>\n";
    return head;
}

std::string ChapterId(size_t index) {
    // Numbered from 1, so index 0 gives "c1"; the leading letter keeps the id a valid XML name.
    return "c" + std::to_string(index + 1);
}

}  // namespace

std::string ChapterHref(size_t index) {
    // Index 0 gives "text/1.xhtml"; the writer stores it under "OEBPS/", beside the package
    // document it is relative to.
    return "text/" + std::to_string(index + 1) + ".xhtml";
}

std::string ContainerDocument() {
    std::string document(kXmlDeclaration);
    document +=
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "<rootfiles>\n<rootfile full-path=\"";
    document += kPackagePath;
    document += "\" media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n";
    return document;
}

std::string StyleSheet() {
    return "body { margin: 0 4%; line-height: 1.7; }\n"
           "h1 { font-size: 1.3em; text-align: center; margin: 1.5em 0 1em; }\n"
           "p { text-indent: 2em; margin: 0.4em 0; }\n"
           "nav ol { list-style-type: none; padding-left: 0; }\n";
}

std::string PackageDocument(const EpubMetadata& metadata, size_t chapterCount) {
    std::string document(kXmlDeclaration);
    document +=
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"book-id\">" +
        metadata.identifier + "</dc:identifier>\n<dc:title>" + metadata.title + "</dc:title>\n";
    if (!metadata.author.empty()) document += "<dc:creator>" + metadata.author + "</dc:creator>\n";
    document += "<dc:language>zh</dc:language>\n<meta property=\"dcterms:modified\">" +
                metadata.modified +
                "</meta>\n</metadata>\n<manifest>\n"
                "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                "properties=\"nav\"/>\n"
                "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
    // Manifest items and spine itemrefs both come from ChapterId, so chapter k is item c(k+1) in
    // each.
    for (size_t index = 0; index < chapterCount; ++index) {
        document += "<item id=\"" + ChapterId(index) + "\" href=\"" + ChapterHref(index) +
                    "\" media-type=\"application/xhtml+xml\"/>\n";
    }
    // The spine's toc attribute names the manifest item whose id is "ncx", and the spine's order
    // is the reading order.
    document += "</manifest>\n<spine toc=\"ncx\">\n";
    for (size_t index = 0; index < chapterCount; ++index) {
        document += "<itemref idref=\"" + ChapterId(index) + "\"/>\n";
    }
    document += "</spine>\n</package>\n";
    return document;
}

std::string NavDocument(const EpubMetadata& metadata, const std::vector<EpubTocEntry>& toc) {
    std::string document = XhtmlHead(metadata.title, "style.css");
    document += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n";
    for (size_t index = 0; index < toc.size(); ++index) {
        // Link k points at chapter k, so toc must hold one entry per chapter, in chapter order.
        document +=
            "<li><a href=\"" + ChapterHref(index) + "\">" + toc[index].heading + "</a></li>\n";
    }
    document += "</ol>\n</nav>\n</body>\n</html>\n";
    return document;
}

std::string NcxDocument(const EpubMetadata& metadata, const std::vector<EpubTocEntry>& toc) {
    std::string document(kXmlDeclaration);
    // dtb:uid carries the same identifier as the package document's dc:identifier.
    document +=
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"zh\">\n"
        "<head>\n<meta name=\"dtb:uid\" content=\"" +
        metadata.identifier +
        "\"/>\n<meta name=\"dtb:depth\" content=\"1\"/>\n"
        "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
        "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n"
        "<docTitle><text>" +
        metadata.title + "</text></docTitle>\n";
    if (!metadata.author.empty()) {
        document += "<docAuthor><text>" + metadata.author + "</text></docAuthor>\n";
    }
    document += "<navMap>\n";
    for (size_t index = 0; index < toc.size(); ++index) {
        // The navPoint id and its playOrder both come from index + 1: the third entry gets id "p3"
        // and playOrder "3".
        const std::string order = std::to_string(index + 1);
        document += "<navPoint id=\"p" + order + "\" playOrder=\"" + order + "\"><navLabel><text>" +
                    toc[index].heading + "</text></navLabel><content src=\"" + ChapterHref(index) +
                    "\"/></navPoint>\n";
    }
    document += "</navMap>\n</ncx>\n";
    return document;
}

std::string ChapterDocument(std::string_view heading, std::string_view gbkBody) {
    std::string document = XhtmlHead(heading, "../style.css");
    document += "<h1>";
    document += heading;
    document += "</h1>\n";
    // Built in GBK and converted once: one conversion per chapter, not one per paragraph.
    std::string paragraphs;
    // About an eighth extra for tags and entities: an 800-byte body reserves 900 bytes.
    paragraphs.reserve(gbkBody.size() + gbkBody.size() / 8);
    for (const std::string& line : SplitText(gbkBody, "\n")) {
        std::string_view text = line;
        // A line ending in CR LF loses its CR here, before escaping.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // Escaped before trimming, so a line of only blanks, or of bytes that EscapeXml drops,
        // becomes empty and yields no paragraph.
        const std::string paragraph = TrimBlanks(EscapeXml(text));
        if (paragraph.empty()) continue;
        paragraphs += "<p>";
        paragraphs += paragraph;
        paragraphs += "</p>\n";
    }
    // The heading is UTF-8 markup already; only the GBK paragraphs are converted, in one call.
    document += GbkToUtf8(paragraphs);
    document += "</body>\n</html>\n";
    return document;
}

std::string BookIdentifier(std::string_view title, std::string_view author) {
    // 128-bit FNV-1a over title, a separator no GBK text holds, and author; the UUID's version
    // field says 8 (a custom, name-based UUID).
    using Hash = unsigned __int128;
    const Hash prime = (Hash{1} << 88) + 0x13B;
    Hash hash = (Hash{0x6c62272e07bb0142ULL} << 64) + 0x62b821756295c58dULL;
    auto mix = [&](std::string_view bytes) {
        // Multiplication in unsigned __int128 wraps modulo 2^128, which keeps the hash 128 bits
        // wide.
        for (unsigned char byte : bytes) hash = (hash ^ byte) * prime;
    };
    mix(title);
    // A view of length 1, so the NUL byte is really mixed in; without it, title "ab" with author
    // "c" would hash the same as title "a" with author "bc".
    mix(std::string_view("\0", 1));
    mix(author);
    unsigned char bytes[16];
    // Lowest byte last: bytes[15] gets the low 8 bits of the hash, bytes[0] the top 8.
    for (int k = 15; k >= 0; --k, hash >>= 8) bytes[k] = static_cast<unsigned char>(hash);
    // Keeps the low nibble and sets the high one to 8: 0x3c becomes 0x8c.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);  // version 8
    // The top two bits become 10: 0xf1 becomes 0xb1.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Room for 32 hex digits, four hyphens and the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string("urn:uuid:") + text;
}

}  // namespace lorvane
