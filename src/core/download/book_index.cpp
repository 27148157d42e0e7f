/*
 * Reads and writes a book folder's chapter index. It is a tab-separated UTF-8 text file that
 * records the book's title, author and list address, and for each numbered chapter file its byte
 * size, address and title. GBK values are converted and escaped by Field on writing and restored
 * by Unfield on reading. The parser skips comment and unknown lines and needs only the
 * list-address line to accept a file. BookRecord holds an index behind a mutex during a run, marks
 * it changed on each edit and rewrites the file through SaveLocked. Saved writes at most once per
 * kWriteInterval; BeforeWrite and Save write any pending change at once.
 */
#include "core/download/book_index.h"

#include <system_error>
#include <vector>

#include "core/download/book_files.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Chapters saved since the last write are written at most this often while a run goes on.
constexpr std::chrono::seconds kWriteInterval{2};

// Keys of the book's lines, UTF-8 as in the file.
constexpr std::string_view kFormatKey = "格式";
constexpr std::string_view kTitleKey = "书名";
constexpr std::string_view kAuthorKey = "作者";
constexpr std::string_view kListKey = "目录网址";
constexpr std::string_view kFormatVersion = "1";

constexpr std::string_view kHeader =
    "# Lorvane 章节索引：本文件夹里每个章节文件保存的是目录中的哪一章。\n"
    "# 更新这本书时，程序靠它判断哪些章节已经下载过、哪些文件要改名。请不要修改。\n";
constexpr std::string_view kChapterHeading = "# 文件\t字节数\t章节网址\t章节名\n";

// A field from GBK: UTF-8, with the tab, the line breaks and the backslash escaped.
std::string Field(std::string_view gbk) {
    std::string field;
    // Escaping works on the UTF-8 text, where a backslash byte is always a real backslash because
    // UTF-8 multibyte sequences use only bytes from 0x80 up; GBK second bytes can take the
    // backslash's value.
    for (char c : GbkToUtf8(gbk)) {
        switch (c) {
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            case '\\':
                field += "\\\\";
                break;
            default:
                field += c;
        }
    }
    return field;
}

// The GBK text of a field.
std::string Unfield(std::string_view field) {
    std::string utf8;
    for (size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the very end of the field is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            utf8 += field[i];
            continue;
        }
        const char escaped = field[++i];
        // An unknown escape yields the escaped character itself, so a doubled backslash gives one
        // backslash.
        utf8 += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
    }
    return Utf8ToGbk(utf8);
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        // A length of npos takes the rest of the line, so "a\tb\t" gives "a", "b" and an empty
        // last field.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The row number of a chapter file's name ("12.txt"), or 0.
int NumberOfFileName(std::string_view name) {
    constexpr std::string_view kSuffix = ".txt";
    if (!name.ends_with(kSuffix)) return 0;
    const std::string_view digits = name.substr(0, name.size() - kSuffix.size());
    // Leading zeros are refused, so "012.txt" gives 0 rather than 12. At most nine digits keep
    // `number * 10` within int.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::uintmax_t> SizeOfField(std::string_view field) {
    // Nineteen digits or fewer always fit the at least 64-bit uintmax_t (9999999999999999999 is
    // below 2^64), so the loop cannot overflow.
    if (field.empty() || field.size() > 19) return std::nullopt;
    std::uintmax_t size = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + static_cast<std::uintmax_t>(c - '0');
    }
    return size;
}

}  // namespace

std::filesystem::path BookIndexPath(const std::filesystem::path& bookFolder) {
    return bookFolder / "章节索引.txt";
}

std::string FormatBookIndex(const BookIndex& index) {
    std::string text(kHeader);
    auto line = [&text](std::string_view key, std::string_view gbkValue) {
        text += key;
        text += '\t';
        text += Field(gbkValue);
        text += '\n';
    };
    text += kFormatKey;
    text += '\t';
    text += kFormatVersion;
    text += '\n';
    line(kTitleKey, index.book.title);
    line(kAuthorKey, index.book.author);
    line(kListKey, index.book.listAddress);
    text += kChapterHeading;
    for (const auto& [number, chapter] : index.chapters) {
        // Index keys are 1-based row numbers and ChapterFileInFolder takes positions, hence number
        // - 1. An empty folder leaves only the file name, which is the same name
        // HoldsIndexedChapter and NumberOfFileName work with.
        text += ChapterFileInFolder({}, number - 1).string();
        text += '\t';
        text += std::to_string(chapter.size);
        text += '\t';
        text += Field(chapter.address);
        text += '\t';
        text += Field(chapter.title);
        text += '\n';
    }
    return text;
}

std::optional<BookIndex> ParseBookIndex(std::string_view text) {
    BookIndex index;
    bool hasListAddress = false;
    // Lines may end in "\n" or "\r\n", and the last line needs no break.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() == 2 && fields[0] == kTitleKey) {
            index.book.title = Unfield(fields[1]);
        } else if (fields.size() == 2 && fields[0] == kAuthorKey) {
            index.book.author = Unfield(fields[1]);
        } else if (fields.size() == 2 && fields[0] == kListKey) {
            index.book.listAddress = Unfield(fields[1]);
            hasListAddress = true;
        } else if (fields.size() == 4) {
            const int number = NumberOfFileName(fields[0]);
            const std::optional<std::uintmax_t> size = SizeOfField(fields[1]);
            if (number > 0 && size) {
                index.chapters[number] = {Unfield(fields[2]), Unfield(fields[3]), *size};
            }
        }
    }
    // Title and author may be missing and stay empty; without a list-address line the text is not
    // taken as an index.
    if (!hasListAddress) return std::nullopt;
    return index;
}

std::optional<BookIndex> ReadBookIndex(const std::filesystem::path& bookFolder) {
    const std::optional<std::string> text = ReadWholeFile(BookIndexPath(bookFolder));
    if (!text) return std::nullopt;
    return ParseBookIndex(*text);
}

bool WriteBookIndex(const std::filesystem::path& bookFolder, const BookIndex& index) {
    return WriteFileAtomically(BookIndexPath(bookFolder), FormatBookIndex(index));
}

bool HoldsIndexedChapter(const std::filesystem::path& bookFolder, int number,
                         const IndexedChapter& chapter) {
    std::error_code error;
    // A chapter counts as held only when its file exists and its size equals the recorded byte
    // count; the contents are not compared.
    const std::uintmax_t size =
        std::filesystem::file_size(ChapterFileInFolder(bookFolder, number - 1), error);
    return !error && size == chapter.size;
}

// changed_ starts true, so the first Save writes the index even if no chapter changes. lastWrite_
// starts now, so the first Saved writes only after kWriteInterval.
BookRecord::BookRecord(std::filesystem::path bookFolder, BookIndex index)
    : folder_(std::move(bookFolder)),
      index_(std::move(index)),
      changed_(true),
      lastWrite_(std::chrono::steady_clock::now()) {}

BookIndex BookRecord::Snapshot() const {
    std::lock_guard lock(mutex_);
    return index_;
}

void BookRecord::BeforeWrite(int number, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = index_.chapters.find(number);
    // Only an entry recorded for a different address is dropped, and it is written at once rather
    // than on the interval. This way the index on disk stops naming the old chapter before that
    // file is rewritten with another one.
    if (found == index_.chapters.end() || found->second.address == address) return;
    index_.chapters.erase(found);
    changed_ = true;
    SaveLocked();
}

void BookRecord::Saved(int number, IndexedChapter chapter) {
    std::lock_guard lock(mutex_);
    index_.chapters[number] = std::move(chapter);
    changed_ = true;
    if (std::chrono::steady_clock::now() - lastWrite_ >= kWriteInterval) SaveLocked();
}

void BookRecord::Forget(int number) {
    std::lock_guard lock(mutex_);
    // An already true changed_ stays true; erasing a number that is not in the index changes
    // nothing.
    changed_ = index_.chapters.erase(number) > 0 || changed_;
}

bool BookRecord::Save() {
    std::lock_guard lock(mutex_);
    return SaveLocked();
}

bool BookRecord::SaveLocked() {
    if (!changed_) return true;
    // lastWrite_ moves even when the write fails. changed_ then stays true, and Saved tries again
    // only after another interval.
    lastWrite_ = std::chrono::steady_clock::now();
    if (!WriteBookIndex(folder_, index_)) return false;
    changed_ = false;
    return true;
}

}  // namespace lorvane
