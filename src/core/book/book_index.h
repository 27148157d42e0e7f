// The index of a book folder: which book the folder holds (its chapter-list address, title and
// author) and, for every chapter file, the address of the chapter it holds, its title and size. A
// chapter file counts as saved only when the index vouches for it, so a folder is never taken for
// another book's and a chapter that moved in the list is never taken for the one now at its row.
//
// The index is the file "章节索引.txt" in the book folder: GBK text, like the chapter files beside
// it, with tab-separated fields, one line per chapter file, meant to be read by people and
// written only by the program.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// What tells one book from another. All GBK.
struct BookIdentity {
    std::string listAddress;
    std::string title;
    std::string author;
    bool operator==(const BookIdentity&) const = default;
};

// What a chapter file holds.
struct IndexedChapter {
    std::string address;  // the full chapter address, GBK
    std::string title;    // the title on the file's first line, GBK
    std::uintmax_t size = 0;
    bool operator==(const IndexedChapter&) const = default;
};

struct BookIndex {
    BookIdentity book;
    std::map<int, IndexedChapter> chapters;  // by row number, the name of the file
    bool operator==(const BookIndex&) const = default;
};

std::filesystem::path BookIndexPath(const std::filesystem::path& bookFolder);

std::string FormatBookIndex(const BookIndex& index);
// Nothing when the text is no index (it lacks the chapter-list address line). Lines of no kind an
// index has are passed over.
std::optional<BookIndex> ParseBookIndex(std::string_view text);

// What a list of books shows of an index, read without keeping its chapters.
struct BookIndexSummary {
    BookIdentity book;
    bool hasListAddress = false;  // false: the text is no index
    int chapters = 0;             // chapter lines (files the index vouches for, unchecked)
    // The first line (from 1) of no kind an index has, as when the file was edited by hand; 0 when
    // there is none.
    int strangeLine = 0;
};
BookIndexSummary SummarizeBookIndex(std::string_view text);

// Nothing when the folder has no index or it cannot be read or parsed.
std::optional<BookIndex> ReadBookIndex(const std::filesystem::path& bookFolder);
bool WriteBookIndex(const std::filesystem::path& bookFolder, const BookIndex& index);

// The first line of the chapter file saved for a row of the GBK `title`. The download cleans a
// title with the chapter's text, so that one with entities or tags shows otherwise in the file.
using TitleLineOf = std::string (*)(std::string_view title);

// Whether the file of row `number` is what the index says it is: there, of the recorded size, and
// starting with the title line of the recorded title. A line of the index edited by hand, or a
// file put in another's place, is not taken for the chapter.
bool HoldsIndexedChapter(const std::filesystem::path& bookFolder, int number,
                         const IndexedChapter& chapter, TitleLineOf titleLine);

// A book folder's index kept current while a run saves chapters, from any thread. It is written
// now and then while chapters are saved and by Save; a crash between two writes only leaves the
// latest chapters out of it, so that they are downloaded again.
class BookIndexKeeper {
  public:
    // `rowCount`: the rows of the list the run saves, numbered 1 to rowCount.
    BookIndexKeeper(std::filesystem::path bookFolder, BookIndex index, int rowCount = 0);
    BookIndexKeeper(const BookIndexKeeper&) = delete;
    BookIndexKeeper& operator=(const BookIndexKeeper&) = delete;

    // Called before the file of row `number` is written with the chapter at `address`. When the
    // index says the file holds another chapter, that entry goes, and is written away at once: a
    // crash while the file is replaced must not leave the index vouching for the old chapter.
    void BeforeWrite(int number, const std::string& address);
    // The file of row `number` now holds `chapter`.
    void Saved(int number, IndexedChapter chapter);
    // The file of row `number` holds nothing of this book any more.
    void Forget(int number);

    // Writes the index when it has changed since the last write; false when it could not be.
    bool Save();

  private:
    // A slot for every row of the list, guarded by one of a few locks by number, so that workers
    // saving chapters at once seldom wait for each other and nothing is looked up or allocated
    // per chapter. Entries of the index beyond the list (files of a longer list, kept for the
    // next update) are few, and sit in a map of their own.
    using Entry = std::optional<IndexedChapter>;
    Entry* RowEntry(int number) {
        return number >= 1 && number <= static_cast<int>(rows_.size())
                   ? &rows_[static_cast<size_t>(number) - 1]
                   : nullptr;
    }
    std::mutex& LockOf(int number) { return locks_[static_cast<size_t>(number) % locks_.size()]; }
    // Runs `change` on the entry of `number` under its lock; true when it changed the index.
    template <typename Change>
    bool ChangeEntry(int number, Change change);

    const std::filesystem::path folder_;
    const BookIdentity book_;
    std::vector<Entry> rows_;
    std::array<std::mutex, 16> locks_;
    std::mutex othersMutex_;
    std::map<int, Entry> others_;  // under othersMutex_; no empty entries
    std::atomic<bool> changed_{true};
    std::mutex writeMutex_;  // one write at a time
    std::atomic<std::chrono::steady_clock::rep> lastWrite_;
};

}  // namespace lorvane
