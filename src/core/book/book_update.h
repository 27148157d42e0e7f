// Getting a book folder ready for a run over a freshly fetched chapter list. When the folder's
// index shows chapters saved before, the rows whose address they hold are marked saved ("已下载",
// unchecked) and only the new rows stay checked. Where the site inserted or removed chapters, the
// saved files are first renamed to their rows' new numbers, through a journal (rename_journal.h),
// so that an interruption loses nothing and the next attempt finishes the renames. Files of
// chapters the list no longer has, and unknown files in the way of a rename, are moved into the
// subfolder "已移除章节" rather than overwritten.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/book/book_index.h"
#include "core/book/book_place.h"
#include "core/book/folder_fault.h"
#include "core/chapters/chapter_table.h"

namespace lorvane {

// The subfolder of a book folder for chapter files no row of the list has any more.
std::filesystem::path SetAsideFolder();

// Files moved into SetAsideFolder(), by why they had to go.
struct SetAsideCount {
    int unlisted = 0;   // of chapters the list no longer has
    int spare = 0;      // copies of a chapter beyond the rows the list now gives it
    int unvouched = 0;  // files the index does not vouch for, where a saved chapter goes
    int Total() const { return unlisted + spare + unvouched; }
    bool operator==(const SetAsideCount&) const = default;
};

struct FolderUpdate {
    // What kept the update from its end; a journal is left for the next attempt.
    FolderFault fault;
    BookIndex index;         // the index after the update: the files now at the list's rows
    int moved = 0;           // chapter files renamed to their rows' new numbers
    SetAsideCount setAside;  // files moved into SetAsideFolder()

    bool finished() const { return fault.kind == FolderFault::Kind::kNone; }
};

// Renames the chapter files of `folder` to the rows of a list whose full chapter addresses are
// `addresses` (row number = position + 1) and writes the new index. A journal left by an
// interrupted update is finished first. A chapter the list has twice gets its file at both rows.
// Only the files that hold what the index says (HoldsIndexedChapter) count as saved. `stepLimit`
// as in CarryOutRenames.
FolderUpdate UpdateBookFolder(const std::filesystem::path& folder,
                              const std::vector<std::string>& addresses, TitleLineOf titleLine,
                              int stepLimit = -1);

struct PreparedBook {
    BookPaths paths;
    // The folder's index, for the run to keep current; null when the folder is not ready.
    std::shared_ptr<BookIndexKeeper> index;
    // Why the folder's files could not be put in order; nothing is downloaded into it then.
    FolderFault fault;
    int saved = 0;  // rows marked saved
    int moved = 0;  // as in FolderUpdate
    SetAsideCount setAside;
    bool resumedUnindexed = false;  // rows were marked saved by their files alone

    bool ready() const { return index != nullptr; }
};

// Chooses the book's folder (ChooseBookPlace), updates it and marks the saved rows of `table`
// (full addresses: `addressPrefix` + each row's address): those whose chapter file holds a chapter
// of the row's address and title. A folder without an index, as earlier versions wrote them, is
// resumed by file alone when `resumeUnindexedFolder` is set: a row whose chapter file exists
// counts as saved, as it always did.
PreparedBook PrepareBook(const BookIdentity& book, ChapterTable& table,
                         std::string_view addressPrefix, bool resumeUnindexedFolder,
                         TitleLineOf titleLine);

}  // namespace lorvane
