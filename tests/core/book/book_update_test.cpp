#include "core/book/book_update.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/book/book_files.h"
#include "core/book/rename_journal.h"
#include "core/files/file_io.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::TemporaryWorkDir;

const std::filesystem::path kFolder = "book";
const BookIdentity kBook{"http://x/list", "book", "a"};

// Every file under the folder, by its path relative to the folder, with its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), folder).string()] =
            ReadWholeFile(entry.path()).value_or("<unreadable>");
    }
    return files;
}

std::vector<ChapterRow> RowsOf(const std::vector<std::string>& addresses) {
    std::vector<ChapterRow> rows;
    for (const std::string& address : addresses) {
        rows.push_back(
            {std::to_string(rows.size() + 1), "t" + address, address, RowStatus::kWaiting, true});
    }
    return rows;
}

// The chapter files here start with their titles as they are.
std::string SameTitle(std::string_view title) {
    return std::string(title);
}

// The chapter file of a<number>: its row's title line, then its text.
std::string Chapter(int number) {
    const std::string n = std::to_string(number);
    return "ta" + n + "\r\nchapter " + n;
}

// A folder saved from the list a1..a5 and a6 (whose file has since changed), with a stray
// file 7.txt that no index entry vouches for.
void SaveOldBook() {
    std::filesystem::create_directory(kFolder);
    BookIndex index{kBook, {}};
    for (int number = 1; number <= 6; ++number) {
        const std::string text = Chapter(number);
        ASSERT_TRUE(WriteFileAtomically(ChapterFileInFolder(kFolder, number - 1), text));
        index.chapters[number] = {"a" + std::to_string(number), "ta" + std::to_string(number),
                                  text.size()};
    }
    ASSERT_TRUE(WriteFileAtomically(ChapterFileInFolder(kFolder, 5), Chapter(6) + ", edited"));
    ASSERT_TRUE(WriteFileAtomically(ChapterFileInFolder(kFolder, 6), "stray"));
    ASSERT_TRUE(WriteBookIndex(kFolder, index));
}

// a0 inserted at the top, a3 removed, a6 to be downloaded again, a4 listed twice.
const std::vector<std::string> kNewList = {"a0", "a1", "a2", "a4", "a5", "a6", "a4"};

const std::map<std::string, std::string> kUpdatedFiles = {
    {"2.txt", Chapter(1)},
    {"3.txt", Chapter(2)},
    {"4.txt", Chapter(4)},
    {"5.txt", Chapter(5)},
    {"6.txt", Chapter(6) + ", edited"},  // not saved as the index says: downloaded again
    {"7.txt", Chapter(4)},
    {"已移除章节/3.txt", Chapter(3)},
    {"已移除章节/7.txt", "stray"},
};

TEST(UpdateBookFolder, MovesSavedChaptersToTheirNewRowsAndLosesNothing) {
    TemporaryWorkDir dir;
    SaveOldBook();
    ChapterTable table;
    table.SetRows(RowsOf(kNewList));
    const PreparedBook prepared = PrepareBook(kBook, table, "", false, SameTitle);
    ASSERT_TRUE(prepared.ready());
    EXPECT_EQ(prepared.paths.folder, kFolder);
    EXPECT_EQ(prepared.saved, 5);
    EXPECT_EQ(prepared.moved, 2);
    EXPECT_EQ(prepared.setAside, (SetAsideCount{.unlisted = 1, .spare = 0, .unvouched = 1}));

    std::map<std::string, std::string> files = FolderFiles(kFolder);
    const std::string index = files.at("章节索引.txt");
    files.erase("章节索引.txt");
    EXPECT_EQ(files, kUpdatedFiles);
    std::map<int, std::string> indexed;
    const std::optional<BookIndex> written = ReadBookIndex(kFolder);
    ASSERT_TRUE(written);
    for (const auto& [number, chapter] : written->chapters) {
        indexed[number] = chapter.address;
    }
    EXPECT_EQ(indexed,
              (std::map<int, std::string>{{2, "a1"}, {3, "a2"}, {4, "a4"}, {5, "a5"}, {7, "a4"}}))
        << index;
    for (int row = 0; row < 7; ++row) {
        const bool saved = row != 0 && row != 5;
        EXPECT_EQ(table.Row(row).status, saved ? RowStatus::kSaved : RowStatus::kWaiting) << row;
        EXPECT_EQ(table.Row(row).checked, !saved) << row;
    }

    // The same list again changes nothing.
    ChapterTable again;
    again.SetRows(RowsOf(kNewList));
    const PreparedBook second = PrepareBook(kBook, again, "", false, SameTitle);
    EXPECT_EQ(second.saved, 5);
    EXPECT_EQ(second.moved + second.setAside.Total(), 0);
    files = FolderFiles(kFolder);
    files.erase("章节索引.txt");
    EXPECT_EQ(files, kUpdatedFiles);
}

TEST(UpdateBookFolder, AnUpdateCutShortAnywhereIsFinishedByTheNext) {
    std::map<std::string, std::string> uninterrupted;
    {
        TemporaryWorkDir dir;
        SaveOldBook();
        ASSERT_TRUE(UpdateBookFolder(kFolder, kNewList, SameTitle).finished());
        uninterrupted = FolderFiles(kFolder);
    }
    const std::multiset<std::string> oldTexts = {Chapter(1), Chapter(2), Chapter(3),
                                                 Chapter(4), Chapter(5), Chapter(6) + ", edited",
                                                 "stray"};
    bool finishedWithinLimit = false;
    for (int steps = 0; !finishedWithinLimit; ++steps) {
        ASSERT_LT(steps, 100);
        TemporaryWorkDir dir;
        SaveOldBook();
        finishedWithinLimit = UpdateBookFolder(kFolder, kNewList, SameTitle, steps).finished();
        // Cut short here, as by a crash: every chapter is still somewhere in the folder.
        std::multiset<std::string> texts;
        for (const auto& [name, bytes] : FolderFiles(kFolder)) texts.insert(bytes);
        for (const std::string& text : oldTexts) {
            EXPECT_TRUE(texts.count(text) > 0) << text << " lost after " << steps << " steps";
        }
        if (!finishedWithinLimit) {
            // Before its first step nothing has moved, and nothing needs finishing.
            EXPECT_EQ(std::filesystem::exists(RenameJournalPath(kFolder)), steps > 0) << steps;
            ChapterTable table;
            table.SetRows(RowsOf(kNewList));
            EXPECT_TRUE(PrepareBook(kBook, table, "", false, SameTitle).ready()) << steps;
            EXPECT_EQ(table.Row(1).status, RowStatus::kSaved) << steps;
        }
        EXPECT_EQ(FolderFiles(kFolder), uninterrupted) << "cut short after " << steps << " steps";
    }
}

// A journal in a book folder copied from elsewhere, or edited by hand, that names paths outside the
// folder is refused whole: nothing is moved or copied in or out, and the journal stays. Links in
// the folder lead nowhere either.
TEST(RenameJournal, PathsOutsideTheFolderAreRefusedAndNothingMoves) {
    TemporaryWorkDir dir;
    const std::filesystem::path system = dir.Root() / "system.txt";
    ASSERT_TRUE(WriteFileAtomically(system, "system"));
    ASSERT_TRUE(WriteFileAtomically("beside.txt", "beside"));
    ASSERT_TRUE(WriteFileAtomically("beside.txt.new", "new"));
    std::filesystem::create_directory(kFolder);
    ASSERT_TRUE(WriteFileAtomically(kFolder / "2.txt", "chapter 2"));
    // A set-aside folder that leads out, and a chapter file that points at a system file.
    std::filesystem::create_directory_symlink(dir.Root(), kFolder / "links");
    std::filesystem::create_symlink(system, kFolder / "5.txt");

    const RenamePlan plans[] = {
        {{{"../beside.txt", "1.txt"}}, {}, {}},
        {{{"2.txt", "../../gone.txt"}}, {}, {}},
        {{{"2.txt", "已移除章节/../../gone.txt"}}, {}, {}},
        {{{"2.txt", "3.txt"}}, {{system, "4.txt"}}, {}},
        {{}, {{"2.txt", "../copy.txt"}}, {}},
        {{{"2.txt", "./3.txt"}}, {}, {}},
        {{{"2.txt", "3.txt"}}, {}, "../beside.txt"},
        {{{"2.txt", "links/2.txt"}}, {}, {}},
        {{}, {{"5.txt", "6.txt"}}, {}},
    };
    for (const RenamePlan& plan : plans) {
        const std::string journal = FormatRenameJournal(plan, false);
        SCOPED_TRACE(journal);
        ASSERT_TRUE(WriteFileAtomically(RenameJournalPath(kFolder), journal));
        const std::map<std::string, std::string> before = FolderFiles(dir.Root());

        const FolderFault fault = FinishInterruptedRenames(kFolder);
        EXPECT_EQ(fault.kind, FolderFault::Kind::kJournalOutside);
        EXPECT_NE(journal.find("\t" + fault.file.string()), std::string::npos) << fault.file;
        EXPECT_EQ(FolderFiles(dir.Root()), before);
    }
}

// A link in the folder may be moved by the plan into the place of a folder that a later path goes
// through, or be passed through under its temporary name: those steps would lead out of the folder
// though no path of the plan does when it is read. They are refused when their turn comes; nothing
// outside the folder is touched, and every file stays in the folder.
TEST(RenameJournal, ALinkMovedByThePlanLeadsNoLaterStepOut) {
    TemporaryWorkDir dir;
    const std::filesystem::path outside = dir.Root() / "outside";
    std::filesystem::create_directory(outside);
    ASSERT_TRUE(WriteFileAtomically(outside / "b", "outside"));
    const RenamePlan plans[] = {
        {{{"links", "d"}, {"2.txt", "d/2.txt"}}, {}, {}},
        {{{"2.txt", "links.moving/2.txt"}, {"links", "d"}}, {}, {}},
        {{{"links", "d"}, {"links.moving/b", "3.txt"}}, {}, {}},
        {{{"links", "d"}}, {{"2.txt", "d/copy.txt"}}, {}},
        {{{"links", "d"}}, {}, "d/b"},
        {{{"file-link", "4.txt"}}, {{"4.txt", "5.txt"}}, {}},
    };
    for (const RenamePlan& plan : plans) {
        const std::string journal = FormatRenameJournal(plan, false);
        SCOPED_TRACE(journal);
        std::filesystem::remove_all(kFolder);
        std::filesystem::create_directory(kFolder);
        ASSERT_TRUE(WriteFileAtomically(kFolder / "2.txt", "chapter 2"));
        std::filesystem::create_directory_symlink(outside, kFolder / "links");
        std::filesystem::create_symlink(outside / "b", kFolder / "file-link");
        ASSERT_TRUE(WriteFileAtomically(RenameJournalPath(kFolder), journal));
        const std::map<std::string, std::string> before = FolderFiles(outside);

        EXPECT_EQ(FinishInterruptedRenames(kFolder).kind, FolderFault::Kind::kJournalOutside);
        EXPECT_EQ(FolderFiles(outside), before);
        std::multiset<std::string> texts;
        for (const auto& [name, bytes] : FolderFiles(kFolder)) texts.insert(bytes);
        EXPECT_EQ(texts.count("chapter 2"), 1u);
        EXPECT_FALSE(std::filesystem::exists(kFolder / "5.txt"));  // nothing copied in either
    }
}

TEST(RenameJournal, ReadsBackItsPlan) {
    const RenamePlan plan{
        {{"1.txt", "2.txt"}, {"3.txt", "已移除章节/3.txt"}}, {{"2.txt", "9.txt"}}, "章节索引.txt"};
    for (bool secondRound : {false, true}) {
        bool round = !secondRound;
        EXPECT_EQ(ParseRenameJournal(FormatRenameJournal(plan, secondRound), round), plan);
        EXPECT_EQ(round, secondRound);
    }
    bool round = false;
    EXPECT_FALSE(ParseRenameJournal("移动\t1.txt\t2.txt\n", round));  // no round
    EXPECT_FALSE(ParseRenameJournal("阶段\t1\n删除\t1.txt\n", round));
}

}  // namespace
}  // namespace lorvane
