#include "core/book/book_files.h"

#include <algorithm>
#include <system_error>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

bool IsUnsafeByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\';
}

// Cuts `name` to at most `limit` bytes without splitting a UTF-8 character.
void CutToCharacter(std::string& name, size_t limit) {
    if (name.size() <= limit) return;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
}

}  // namespace

std::string SafeFileName(std::string_view stem, std::string_view suffix) {
    // Converted first: a GBK trail byte may be '\' (5C), while every byte of a UTF-8 multi-byte
    // character is 80 or above, so the byte-wise cleaning below cannot touch one.
    std::string name = GbkToUtf8(stem);
    for (char& c : name) {
        if (IsUnsafeByte(static_cast<unsigned char>(c))) c = '_';
    }
    const size_t room = kMaxFileNameBytes > suffix.size() ? kMaxFileNameBytes - suffix.size() : 1;
    CutToCharacter(name, room);
    if (suffix.empty() && (name.empty() || name == "." || name == "..")) {
        name.assign(std::max<size_t>(name.size(), 1), '_');
    }
    return name + std::string(suffix);
}

std::filesystem::path BookFolderPath(std::string_view title) {
    return std::filesystem::path(SafeFileName(title));
}

bool MakeBookFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    RemoveStaleTemporaries(folder);
    RemoveStaleTemporaries(folder.parent_path());
    return std::filesystem::is_directory(folder, error);
}

std::filesystem::path ChapterFilePath(std::string_view title, int rowIndex) {
    return ChapterFileInFolder(BookFolderPath(title), rowIndex);
}

std::filesystem::path ChapterFileInFolder(const std::filesystem::path& bookFolder, int rowIndex) {
    return bookFolder / (std::to_string(rowIndex + 1) + ".txt");
}

namespace {

// "<title>(<author>)<suffix>": the books made of one title's chapters.
std::filesystem::path BookFilePath(std::string_view title, std::string_view author,
                                   std::string_view suffix) {
    std::string stem(title);
    stem += '(';
    stem += author;
    stem += ')';
    return std::filesystem::path(SafeFileName(stem, suffix));
}

}  // namespace

std::filesystem::path MergedBookPath(std::string_view title, std::string_view author) {
    return BookFilePath(title, author, ".txt");
}

std::filesystem::path EpubBookPath(std::string_view title, std::string_view author) {
    return BookFilePath(title, author, ".epub");
}

BookPaths PlainBookPaths(std::string_view title, std::string_view author) {
    return {BookFolderPath(title), MergedBookPath(title, author), EpubBookPath(title, author)};
}

}  // namespace lorvane
