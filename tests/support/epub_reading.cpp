/*
 * Helpers that read a written EPUB back in tests. libzip lists the archive's entries with their
 * bytes and whether each is stored, and an external epubcheck run gives its verdict. Two text
 * functions bring a chapter's XHTML document and its GBK chapter file into the same "\r\n"-joined
 * form, so a test can compare them. ChapterTextOfDocument relies on Elements and Unescape in the
 * unnamed namespace.
 */
#include "support/epub_reading.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <memory>

#include "core/text/gbk_text.h"

namespace lorvane::testing {
namespace {

// Replaces the five predefined XML entities in one left-to-right pass, so "&amp;lt;" becomes
// "&lt;", not "<". Any other "&" sequence, numeric references included, is copied as it is.
std::string Unescape(std::string_view markup) {
    static const std::array<std::pair<std::string_view, std::string_view>, 5> entities = {
        {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}}};
    std::string text;
    for (size_t at = 0; at < markup.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            if (markup.substr(at, entity.size()) == entity) {
                text += character;
                at += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) text += markup[at++];
    }
    return text;
}

// The contents of every `<tag>...</tag>` in order.
std::vector<std::string_view> Elements(std::string_view xhtml, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    std::vector<std::string_view> found;
    // Only the bare open tag matches, so an element with attributes, such as <p class="x">, is not
    // found. Elements do not nest: each ends at the first close after its start. An open tag with
    // no close ends the search.
    for (size_t at = xhtml.find(open); at != std::string_view::npos; at = xhtml.find(open, at)) {
        at += open.size();
        const size_t end = xhtml.find(close, at);
        if (end == std::string_view::npos) break;
        found.push_back(xhtml.substr(at, end - at));
        at = end;
    }
    return found;
}

}  // namespace

std::vector<ZipEntry> ReadZipEntries(const std::filesystem::path& path) {
    std::vector<ZipEntry> entries;
    int error = 0;
    // The archive is opened read-only and closed with zip_discard, so nothing is written back.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entryIndex = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        zip_stat_index(archive, entryIndex, 0, &stat);
        ZipEntry entry;
        entry.name = stat.name;
        entry.stored = stat.comp_method == ZIP_CM_STORE;
        // The buffer is sized from the entry's uncompressed size before reading, so zip_fread
        // fills it in place.
        entry.bytes.resize(stat.size);
        if (zip_file_t* file = zip_fopen_index(archive, entryIndex, 0)) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

std::optional<std::string> EpubcheckFindings(const std::filesystem::path& path) {
    // Debian installs it as a jar, which runs directly only where binfmt support is set up.
    const std::filesystem::path jar = "/usr/share/java/epubcheck.jar";
    // Returns nothing, and so skips the check, when the jar or a java on the PATH is absent.
    if (!std::filesystem::exists(jar) || std::system("command -v java >/dev/null") != 0) {
        return std::nullopt;
    }
    // Java takes file names in the locale's encoding, so in the POSIX locale (a new account's)
    // it cannot open a Chinese one: it runs in a UTF-8 locale, and says its verdict in English.
    const std::string command = "LC_ALL=C.UTF-8 java -Duser.language=en -Duser.country=US -jar " +
                                jar.string() + " '" + path.string() + "' 2>&1";
    // popen runs the command through the shell, and the command's 2>&1 folds epubcheck's stderr
    // into what is read here.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 4096> buffer;
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        output.append(buffer.data(), got);
    }
    // release() hands the FILE over, so pclose runs once, here, and its exit status is kept; the
    // unique_ptr's deleter does not close it again.
    const int status = ::pclose(pipe.release());
    // Its verdict on a clean book; anything else (usage notes included) is a finding.
    const bool clean = status == 0 &&
                       output.find("No errors or warnings detected") != std::string::npos &&
                       output.find("USAGE") == std::string::npos;
    // An empty string, not nullopt, means epubcheck ran and found nothing.
    return clean ? std::string() : output;
}

std::string ChapterTextOfDocument(std::string_view xhtml) {
    std::string text;
    // Every <h1> content comes first, then each <p> after a "\r\n". A heading "T" with paragraphs
    // "a" and "b" gives "T\r\na\r\nb", the form ParagraphsOfChapterFile gives a file whose first
    // line is the title. The whole text is then converted from UTF-8 to GBK.
    for (std::string_view heading : Elements(xhtml, "h1")) text += Unescape(heading);
    for (std::string_view paragraph : Elements(xhtml, "p")) text += "\r\n" + Unescape(paragraph);
    return Utf8ToGbk(text);
}

std::string ParagraphsOfChapterFile(std::string_view gbk) {
    std::string text;
    bool first = true;
    for (const std::string& line : SplitText(gbk, "\n")) {
        std::string_view content = line;
        // A CRLF line loses its carriage return before trimming, and lines left empty are skipped.
        // `first` keeps the separator out before the first kept line, so "a\r\n\r\nb\n" gives
        // "a\r\nb".
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        const std::string trimmed = TrimBlanks(content);
        if (trimmed.empty()) continue;
        if (!first) text += "\r\n";
        text += trimmed;
        first = false;
    }
    return text;
}

}  // namespace lorvane::testing
