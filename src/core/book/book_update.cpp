#include "core/book/book_update.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "core/book/book_files.h"
#include "core/book/rename_journal.h"
#include "core/files/file_io.h"

namespace lorvane {
namespace {

std::filesystem::path FileName(int number) {
    return ChapterFileInFolder({}, number - 1);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Free names in the set-aside folder: "<number>.txt", else "<number>-2.txt" and so on.
class SetAsideNames {
  public:
    explicit SetAsideNames(const std::filesystem::path& folder) : folder_(folder) {}

    std::filesystem::path For(int number) {
        for (int copy = 1;; ++copy) {
            std::string name = std::to_string(number);
            if (copy > 1) name += "-" + std::to_string(copy);
            const std::filesystem::path path = SetAsideFolder() / (name + ".txt");
            if (taken_.insert(path).second && !Exists(folder_ / path)) return path;
        }
    }

  private:
    const std::filesystem::path& folder_;
    std::set<std::filesystem::path> taken_;
};

// What the update does: `plan` moves and copies the files, `index` is what the folder holds after.
struct UpdatePlan {
    RenamePlan plan;
    BookIndex index;
    int moved = 0;
    SetAsideCount setAside;
};

// Pairs the saved files with the rows that list their chapter: a file stays where its row still
// is; the others go, in order, to the remaining rows of their chapter; a chapter with more rows
// than files is copied to the rest; files beyond its rows, and of chapters the list has lost, are
// set aside, as is any file of another kind standing where a file is to go.
UpdatePlan PlanUpdate(const std::filesystem::path& folder, const BookIndex& old,
                      const std::vector<std::string>& addresses, TitleLineOf titleLine) {
    UpdatePlan update;
    update.index.book = old.book;
    std::map<std::string, std::vector<int>> oldNumbers;  // of the files that hold what they should
    for (const auto& [number, chapter] : old.chapters) {
        if (HoldsIndexedChapter(folder, number, chapter, titleLine)) {
            oldNumbers[chapter.address].push_back(number);
        }
    }
    std::map<std::string, std::vector<int>> newNumbers;
    for (size_t row = 0; row < addresses.size(); ++row) {
        newNumbers[addresses[row]].push_back(static_cast<int>(row) + 1);
    }

    SetAsideNames setAside(folder);
    std::set<int> leaving;  // numbers whose file moves away
    std::vector<int> arriving;
    auto move = [&](int from, std::filesystem::path to) {
        update.plan.moves.push_back({FileName(from), std::move(to)});
        leaving.insert(from);
    };
    for (const auto& [address, olds] : oldNumbers) {
        const IndexedChapter& chapter = old.chapters.at(olds.front());
        const auto listed = newNumbers.find(address);
        const std::vector<int> news =
            listed == newNumbers.end() ? std::vector<int>{} : listed->second;
        // Named in the capture: clang before 16 cannot capture a structured binding.
        const std::set<int> staying = [&news, &olds = olds] {
            std::set<int> both;
            for (int number : olds) {
                if (std::find(news.begin(), news.end(), number) != news.end()) both.insert(number);
            }
            return both;
        }();
        std::vector<int> freeOld;
        std::vector<int> freeNew;
        for (int number : olds) {
            if (!staying.count(number)) freeOld.push_back(number);
        }
        for (int number : news) {
            if (!staying.count(number)) freeNew.push_back(number);
        }
        for (int number : staying) update.index.chapters[number] = chapter;
        size_t paired = 0;
        for (; paired < freeOld.size() && paired < freeNew.size(); ++paired) {
            move(freeOld[paired], FileName(freeNew[paired]));
            update.index.chapters[freeNew[paired]] = chapter;
            arriving.push_back(freeNew[paired]);
            ++update.moved;
        }
        for (size_t rest = paired; rest < freeOld.size(); ++rest) {
            move(freeOld[rest], setAside.For(freeOld[rest]));
            ++(news.empty() ? update.setAside.unlisted : update.setAside.spare);
        }
        for (size_t rest = paired; rest < freeNew.size(); ++rest) {
            // A file of the chapter after the moves: one that stayed, or else the first moved.
            const int kept = staying.empty() ? freeNew.front() : *staying.begin();
            update.plan.copies.push_back({FileName(kept), FileName(freeNew[rest])});
            update.index.chapters[freeNew[rest]] = chapter;
            arriving.push_back(freeNew[rest]);
        }
    }
    // A file that no index entry vouches for, where a saved chapter is to arrive.
    for (int number : arriving) {
        if (!leaving.count(number) && Exists(folder / FileName(number))) {
            move(number, setAside.For(number));
            ++update.setAside.unvouched;
        }
    }
    return update;
}

// Whether the file of row `number` is still there with the recorded size: the update has checked
// the index's files already, and only moved or copied them since.
bool StillThere(const std::filesystem::path& folder, int number, const IndexedChapter& chapter) {
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(ChapterFileInFolder(folder, number - 1), error);
    return !error && size == chapter.size;
}

// Marks the rows whose file the index vouches for as the row's chapter, and drops the entries of
// rows it does not vouch for, whose chapters are downloaded again; returns how many are saved.
int MarkSavedRows(ChapterTable& table, const std::filesystem::path& folder, BookIndex& index) {
    int saved = 0;
    const std::vector<ChapterRow> rows = table.Rows();
    for (auto entry = index.chapters.begin(); entry != index.chapters.end();) {
        const auto& [number, chapter] = *entry;
        if (number > static_cast<int>(rows.size())) break;  // files of a longer list, kept
        if (chapter.title != rows[number - 1].title || !StillThere(folder, number, chapter)) {
            entry = index.chapters.erase(entry);
            continue;
        }
        table.SetChecked(number - 1, false);
        table.SetStatus(number - 1, RowStatus::kSaved);
        ++saved;
        ++entry;
    }
    return saved;
}

std::vector<std::string> FullAddresses(const ChapterTable& table, std::string_view prefix) {
    std::vector<std::string> addresses;
    for (const ChapterRow& row : table.Rows())
        addresses.push_back(std::string(prefix) + row.address);
    return addresses;
}

// An earlier version's folder: a row whose file exists counts as saved, and the index will say so.
BookIndex ResumeByFiles(ChapterTable& table, const std::filesystem::path& folder,
                        const BookIdentity& book, const std::vector<std::string>& addresses) {
    BookIndex index{book, {}};
    const std::vector<ChapterRow> rows = table.Rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::file_size(ChapterFileInFolder(folder, static_cast<int>(row)), error);
        if (error) continue;
        index.chapters[static_cast<int>(row) + 1] = {addresses[row], rows[row].title, size};
    }
    return index;
}

}  // namespace

std::filesystem::path SetAsideFolder() {
    return "已移除章节";
}

FolderUpdate UpdateBookFolder(const std::filesystem::path& folder,
                              const std::vector<std::string>& addresses, TitleLineOf titleLine,
                              int stepLimit) {
    FolderUpdate result;
    result.fault = FinishInterruptedRenames(folder, stepLimit);
    if (!result.finished()) return result;
    errno = 0;  // an index the system reads but that holds no index has no system error
    const std::optional<BookIndex> old = ReadBookIndex(folder);
    if (!old) {
        result.fault = {FolderFault::Kind::kIndexUnreadable, BookIndexPath(folder), errno};
        return result;
    }
    UpdatePlan update = PlanUpdate(folder, *old, addresses, titleLine);
    result.index = std::move(update.index);
    result.moved = update.moved;
    result.setAside = update.setAside;
    if (update.plan.moves.empty() && update.plan.copies.empty()) {
        if (result.index != *old && !WriteBookIndex(folder, result.index)) {
            result.fault = {FolderFault::Kind::kIndexUnwritable, BookIndexPath(folder), errno};
        }
        return result;
    }
    // The new index waits beside the old one and takes its place as the journal's last step.
    update.plan.replaced = BookIndexPath({});
    const std::filesystem::path prepared = PreparedFileName(BookIndexPath(folder));
    if (!WriteFileAtomically(prepared, FormatBookIndex(result.index))) {
        result.fault = {FolderFault::Kind::kIndexUnwritable, prepared, errno};
        return result;
    }
    result.fault = CarryOutRenames(folder, update.plan, stepLimit);
    return result;
}

PreparedBook PrepareBook(const BookIdentity& book, ChapterTable& table,
                         std::string_view addressPrefix, bool resumeUnindexedFolder,
                         TitleLineOf titleLine) {
    const BookPlace place = ChooseBookPlace(book);
    PreparedBook prepared;
    prepared.paths = place.paths;
    BookIndex index{book, {}};
    if (place.index) {
        FolderUpdate update =
            UpdateBookFolder(place.paths.folder, FullAddresses(table, addressPrefix), titleLine);
        if (!update.finished()) {
            prepared.fault = std::move(update.fault);
            return prepared;
        }
        index = std::move(update.index);
        prepared.moved = update.moved;
        prepared.setAside = update.setAside;
    } else if (place.unindexedFolder && resumeUnindexedFolder) {
        index = ResumeByFiles(table, place.paths.folder, book, FullAddresses(table, addressPrefix));
        prepared.resumedUnindexed = true;
    }
    prepared.saved = MarkSavedRows(table, place.paths.folder, index);
    prepared.index =
        std::make_shared<BookIndexKeeper>(place.paths.folder, std::move(index), table.RowCount());
    return prepared;
}

}  // namespace lorvane
