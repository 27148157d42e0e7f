#include "core/book/book_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/book/book_files.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Chapters saved since the last write are written at most this often while a run goes on.
constexpr std::chrono::seconds kWriteInterval{5};

// The file is GBK, like the chapter files beside it: the texts of the book's pages go in as they
// are, with no conversion, however many chapters there are.
const std::string& TitleKey() {
    static const std::string key = Gbk("书名");
    return key;
}
const std::string& AuthorKey() {
    static const std::string key = Gbk("作者");
    return key;
}
const std::string& ListKey() {
    static const std::string key = Gbk("目录网址");
    return key;
}
const std::string& FormatKey() {
    static const std::string key = Gbk("格式");
    return key;
}

// The head of the file, down to the heading of the chapter lines.
const std::string& Header() {
    static const std::string header =
        Gbk("# Lorvane 章节索引：本文件夹里每个章节文件保存的是目录中的哪一章。\n"
            "# 更新这本书时，程序靠它判断哪些章节已经下载过、哪些文件要改名。请不要修改。\n"
            "格式\t1\n");
    return header;
}
const std::string& ChapterHeading() {
    static const std::string heading = Gbk("# 文件\t字节数\t章节网址\t章节名\n");
    return heading;
}

// Appends a GBK text as a field: the tab, the line breaks and the backslash escaped, character by
// character, so that a trail byte 5C is never taken for a backslash.
void AppendField(std::string& text, std::string_view gbk) {
    // Most fields hold none of the four bytes at all, and go in as they are.
    const bool plain = std::none_of(gbk.begin(), gbk.end(), [](char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == '\\';
    });
    if (plain) {
        text.append(gbk);
        return;
    }
    size_t copied = 0;
    for (size_t at = 0; at < gbk.size(); at += static_cast<size_t>(CharLength(gbk, at))) {
        const char c = gbk[at];
        if (c != '\t' && c != '\n' && c != '\r' && c != '\\') continue;
        text.append(gbk.substr(copied, at - copied));
        text += '\\';
        text += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        copied = at + 1;
    }
    text.append(gbk.substr(copied));
}

// The GBK text of a field.
std::string Unfield(std::string_view field) {
    // Most fields escape nothing, and are taken as they are.
    if (field.find('\\') == std::string_view::npos) return std::string(field);
    std::string text;
    for (size_t at = 0; at < field.size();) {
        const int length = CharLength(field, at);
        if (length == 1 && field[at] == '\\' && at + 1 < field.size()) {
            const char escaped = field[at + 1];
            text += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
            at += 2;
            continue;
        }
        text.append(field.substr(at, static_cast<size_t>(length)));
        at += static_cast<size_t>(length);
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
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
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::uintmax_t> SizeOfField(std::string_view field) {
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

namespace {

// The book's lines and the heading of the chapter lines.
std::string IndexHead(const BookIdentity& book) {
    std::string text = Header();
    auto line = [&text](const std::string& key, std::string_view value) {
        text += key;
        text += '\t';
        AppendField(text, value);
        text += '\n';
    };
    line(TitleKey(), book.title);
    line(AuthorKey(), book.author);
    line(ListKey(), book.listAddress);
    text += ChapterHeading();
    return text;
}

void AppendChapterLine(std::string& text, int number, const IndexedChapter& chapter) {
    text += std::to_string(number);
    text += ".txt\t";
    text += std::to_string(chapter.size);
    text += '\t';
    AppendField(text, chapter.address);
    text += '\t';
    AppendField(text, chapter.title);
    text += '\n';
}

}  // namespace

std::string FormatBookIndex(const BookIndex& index) {
    std::string text = IndexHead(index.book);
    for (const auto& [number, chapter] : index.chapters) AppendChapterLine(text, number, chapter);
    return text;
}

namespace {

// Reads the lines of an index: the book's lines into `book`, each chapter line to `onChapter`
// (number, size, address field, title field). Returns the first line (from 1) that is of no
// kind an index has, 0 when there is none.
template <typename OnChapter>
int ReadIndexLines(std::string_view text, BookIdentity& book, bool& hasListAddress,
                   OnChapter onChapter) {
    int strangeLine = 0;
    int lineNumber = 0;
    // Line and field breaks are ASCII bytes, which no GBK character holds.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> fields = Fields(line);
        bool known = true;
        if (fields.size() == 2 && fields[0] == TitleKey()) {
            book.title = Unfield(fields[1]);
        } else if (fields.size() == 2 && fields[0] == AuthorKey()) {
            book.author = Unfield(fields[1]);
        } else if (fields.size() == 2 && fields[0] == ListKey()) {
            book.listAddress = Unfield(fields[1]);
            hasListAddress = true;
        } else if (fields.size() == 4) {
            const int number = NumberOfFileName(fields[0]);
            const std::optional<std::uintmax_t> size = SizeOfField(fields[1]);
            known = number > 0 && size;
            if (known) onChapter(number, *size, fields[2], fields[3]);
        } else {
            known = fields.size() == 2 && fields[0] == FormatKey();
        }
        if (!known && strangeLine == 0) strangeLine = lineNumber;
    }
    return strangeLine;
}

}  // namespace

std::optional<BookIndex> ParseBookIndex(std::string_view text) {
    BookIndex index;
    bool hasListAddress = false;
    ReadIndexLines(text, index.book, hasListAddress,
                   [&index](int number, std::uintmax_t size, std::string_view address,
                            std::string_view title) {
                       index.chapters[number] = {Unfield(address), Unfield(title), size};
                   });
    if (!hasListAddress) return std::nullopt;
    return index;
}

BookIndexSummary SummarizeBookIndex(std::string_view text) {
    BookIndexSummary summary;
    summary.strangeLine = ReadIndexLines(text, summary.book, summary.hasListAddress,
                                         [&summary](int, std::uintmax_t, std::string_view,
                                                    std::string_view) { ++summary.chapters; });
    return summary;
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
                         const IndexedChapter& chapter, TitleLineOf titleLine) {
    // One open for the size and the line: tens of thousands of files are checked in a row.
    const int fd =
        ::open(ChapterFileInFolder(bookFolder, number - 1).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool holds =
        ::fstat(fd, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) == chapter.size;
    if (holds) {
        // Only as much of the file as the line and its line break.
        const std::string line = titleLine(chapter.title) + "\r\n";
        const size_t wanted = std::min<size_t>(line.size(), chapter.size);
        std::string start(wanted, '\0');
        holds = ::pread(fd, start.data(), wanted, 0) == static_cast<ssize_t>(wanted) &&
                (start == line || (chapter.size == line.size() - 2 && start + "\r\n" == line));
    }
    ::close(fd);
    return holds;
}

BookIndexKeeper::BookIndexKeeper(std::filesystem::path bookFolder, BookIndex index, int rowCount)
    : folder_(std::move(bookFolder)),
      book_(std::move(index.book)),
      rows_(static_cast<size_t>(std::max(rowCount, 0))),
      lastWrite_(std::chrono::steady_clock::now().time_since_epoch().count()) {
    for (auto& [number, chapter] : index.chapters) {
        if (Entry* entry = RowEntry(number)) {
            *entry = std::move(chapter);
        } else {
            others_.emplace(number, std::move(chapter));
        }
    }
}

template <typename Change>
bool BookIndexKeeper::ChangeEntry(int number, Change change) {
    if (Entry* entry = RowEntry(number)) {
        std::lock_guard lock(LockOf(number));
        return change(*entry);
    }
    std::lock_guard lock(othersMutex_);
    Entry& entry = others_[number];
    const bool changed = change(entry);
    if (!entry) others_.erase(number);
    return changed;
}

void BookIndexKeeper::BeforeWrite(int number, const std::string& address) {
    const bool dropped = ChangeEntry(number, [&address](Entry& entry) {
        if (!entry || entry->address == address) return false;
        entry.reset();
        return true;
    });
    if (!dropped) return;
    changed_ = true;
    Save();
}

void BookIndexKeeper::Saved(int number, IndexedChapter chapter) {
    ChangeEntry(number, [&chapter](Entry& entry) {
        entry = std::move(chapter);
        return true;
    });
    changed_ = true;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (now - std::chrono::steady_clock::duration(lastWrite_.load()) >= kWriteInterval) Save();
}

void BookIndexKeeper::Forget(int number) {
    const bool forgotten = ChangeEntry(number, [](Entry& entry) {
        const bool held = entry.has_value();
        entry.reset();
        return held;
    });
    if (forgotten) changed_ = true;
}

bool BookIndexKeeper::Save() {
    std::lock_guard lock(writeMutex_);
    // Cleared first: a chapter saved meanwhile marks the index changed again.
    if (!changed_.exchange(false)) return true;
    lastWrite_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // Written out where they lie, in the order of their numbers, while every lock is held: a copy
    // of thousands of entries would cost more than the short wait. The others all lie beyond the
    // list's rows.
    std::string text = IndexHead(book_);
    {
        std::vector<std::unique_lock<std::mutex>> locks;
        for (std::mutex& mutex : locks_) locks.emplace_back(mutex);
        locks.emplace_back(othersMutex_);
        for (size_t row = 0; row < rows_.size(); ++row) {
            if (rows_[row]) AppendChapterLine(text, static_cast<int>(row) + 1, *rows_[row]);
        }
        for (const auto& [number, entry] : others_) AppendChapterLine(text, number, *entry);
    }
    if (WriteFileAtomically(BookIndexPath(folder_), text)) return true;
    changed_ = true;
    return false;
}

}  // namespace lorvane
