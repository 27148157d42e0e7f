#include "core/epub/epub_writer.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>

#include "core/epub/document_press.h"
#include "core/epub/epub_documents.h"
#include "core/epub/xml_text.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// zlib's usual balance of size and speed.
constexpr zip_uint32_t kDeflateLevel = 6;

std::string UtcText(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A chapter file split into its title line and its body.
struct ChapterParts {
    std::string titleLine;
    std::string body;
};

ChapterParts ReadChapter(const std::filesystem::path& file) {
    std::string text = ReadWholeFile(file).value_or(std::string());
    const int lineEnd = FindText(text, "\r\n");
    if (lineEnd < 0) return {std::move(text), {}};
    return {text.substr(0, lineEnd - 1), text.substr(lineEnd + 1)};
}

// The heading as markup: the title line, else the fallback title, else the chapter's number.
std::string HeadingOf(std::string_view titleLine, const EpubChapter& chapter, size_t index) {
    for (std::string_view candidate : {titleLine, std::string_view(chapter.fallbackTitle)}) {
        std::string heading = XmlTextOfGbk(TrimBlanks(candidate));
        if (!TrimBlanks(heading).empty()) return heading;
    }
    return std::to_string(index + 1);
}

// A chapter document taken from the press when libzip comes to it, already deflated, and dropped
// once written. Its sizes and checksum go with its metadata: an entry of unknown size would be
// written in the ZIP64 format, which older readers cannot open.
class ChapterSource {
  public:
    ChapterSource(DocumentPress& press, size_t index, std::time_t modified)
        : press_(press), index_(index), modified_(modified) {
        zip_error_init(&error_);
    }
    ~ChapterSource() { zip_error_fini(&error_); }

    static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ChapterSource*>(self)->Handle(data, length, command);
    }

  private:
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                offset_ = 0;
                return Take() ? 0 : Fail();
            case ZIP_SOURCE_READ: {
                const size_t count = std::min<size_t>(length, pressed_->deflated.size() - offset_);
                std::memcpy(data, pressed_->deflated.data() + offset_, count);
                offset_ += count;
                return static_cast<zip_int64_t>(count);
            }
            case ZIP_SOURCE_CLOSE:
                // Freed now, not when the archive is closed; the sizes stay for the second look.
                // (Assigning an empty string would keep the memory: a string keeps its capacity.)
                std::string().swap(pressed_->deflated);
                return 0;
            case ZIP_SOURCE_STAT: {
                if (length < sizeof(zip_stat_t) || !Take()) return Fail();
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                stat->size = pressed_->size;
                stat->comp_size = compressedSize_;
                stat->comp_method = ZIP_CM_DEFLATE;
                stat->crc = pressed_->crc;
                stat->mtime = modified_;
                stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                               ZIP_STAT_CRC | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                delete this;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                return Fail();
        }
    }

    // The document from the press, taken the first time it is asked for.
    bool Take() {
        if (!pressed_) {
            pressed_ = press_.Take(index_);
            compressedSize_ = pressed_->deflated.size();
        }
        return pressed_->ok;
    }

    zip_int64_t Fail() {
        zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
        return -1;
    }

    DocumentPress& press_;
    const size_t index_;
    const std::time_t modified_;
    std::optional<DocumentPress::Pressed> pressed_;
    size_t compressedSize_ = 0;
    size_t offset_ = 0;
    zip_error_t error_;
};

// An archive under construction at a temporary path; dropped unless Commit succeeds.
class PendingArchive {
  public:
    PendingArchive(const std::filesystem::path& path, std::time_t modified)
        : path_(path), modified_(modified) {
        int error = 0;
        archive_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    }
    ~PendingArchive() {
        if (archive_ != nullptr) zip_discard(archive_);
        std::error_code ignored;
        if (!committed_) std::filesystem::remove(path_, ignored);
    }
    PendingArchive(const PendingArchive&) = delete;
    PendingArchive& operator=(const PendingArchive&) = delete;

    bool Opened() const { return archive_ != nullptr; }

    // A document kept by the archive until it is written; compressed unless `stored`.
    bool AddDocument(const std::string& name, std::string document, bool stored = false) {
        const std::string& kept = documents_.emplace_back(std::move(document));
        zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
        return Add(name, source, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    }

    // A chapter deflated already: the entry takes its data as it is.
    bool AddChapter(const std::string& name, std::unique_ptr<ChapterSource> chapter) {
        zip_source_t* source = zip_source_function(archive_, &ChapterSource::Call, chapter.get());
        // Once the source exists it owns the chapter and frees it with itself.
        if (source != nullptr) chapter.release();
        return Add(name, source, ZIP_CM_DEFAULT);
    }

    // Writes the archive out and gives it the name `target`; true when every byte is there.
    bool Commit(const std::filesystem::path& target) {
        if (zip_close(archive_) != 0) return false;
        archive_ = nullptr;
        std::error_code error;
        std::filesystem::rename(path_, target, error);
        committed_ = !error;
        return committed_;
    }

  private:
    // With ZIP_CM_DEFAULT the entry keeps the data as the source gives it.
    bool Add(const std::string& name, zip_source_t* source, zip_int32_t method) {
        if (source == nullptr) return false;
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        if (method == ZIP_CM_DEFAULT) return true;
        // A document's source would give the time it was made.
        if (zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), modified_, 0) != 0) {
            return false;
        }
        const zip_uint32_t level = method == ZIP_CM_STORE ? 0 : kDeflateLevel;
        return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method,
                                        level) == 0;
    }

    std::filesystem::path path_;
    const std::time_t modified_;
    zip_t* archive_ = nullptr;
    bool committed_ = false;
    std::deque<std::string> documents_;  // a deque never moves what it holds
};

}  // namespace

bool WriteEpub(const std::filesystem::path& path, const EpubBook& book) {
    if (book.chapters.empty()) return false;
    EpubMetadata metadata;
    metadata.title = XmlTextOfGbk(TrimBlanks(book.title));
    if (TrimBlanks(metadata.title).empty()) metadata.title = "无题";
    metadata.author = XmlTextOfGbk(TrimBlanks(book.author));
    metadata.identifier = BookIdentifier(book.title, book.author);
    const std::time_t modified = book.modified.value_or(std::time(nullptr));
    metadata.modified = UtcText(modified);

    // The table of contents needs every heading before the first chapter is written.
    std::vector<EpubTocEntry> toc;
    toc.reserve(book.chapters.size());
    for (size_t index = 0; index < book.chapters.size(); ++index) {
        const EpubChapter& chapter = book.chapters[index];
        toc.push_back({HeadingOf(ReadChapter(chapter.file).titleLine, chapter, index)});
    }

    PendingArchive archive(TemporaryPathBeside(path), modified);
    if (!archive.Opened()) return false;
    bool added =
        archive.AddDocument("mimetype", "application/epub+zip", true) &&
        archive.AddDocument("META-INF/container.xml", ContainerDocument()) &&
        archive.AddDocument(std::string(kPackagePath), PackageDocument(metadata, toc.size())) &&
        archive.AddDocument("OEBPS/nav.xhtml", NavDocument(metadata, toc)) &&
        archive.AddDocument("OEBPS/toc.ncx", NcxDocument(metadata, toc)) &&
        archive.AddDocument("OEBPS/style.css", StyleSheet());
    // Declared after the archive, so it is gone before the archive is dropped on a failure.
    DocumentPress press(
        book.chapters.size(),
        [&](size_t index) {
            return ChapterDocument(toc[index].heading, ReadChapter(book.chapters[index].file).body);
        },
        kDeflateLevel);
    for (size_t index = 0; added && index < book.chapters.size(); ++index) {
        added = archive.AddChapter("OEBPS/" + ChapterHref(index),
                                   std::make_unique<ChapterSource>(press, index, modified));
    }
    return added && archive.Commit(path);
}

}  // namespace lorvane
