/*
 * Tests the row-editing helpers on a chapter table: marking and inverting all rows, toggling
 * chosen rows, deleting with renumbering, picking every nth row, and moving selected rows. Each
 * test builds rows with MakeRows and loads them with SetRows. It then runs one helper and reads
 * the table back through Titles, Numbers or Marks to compare with the expected vectors.
 */
#include "core/chapters/list_editing.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

// Rows numbered 1..count, titled "t1".."tN", checked where `checked` says.
std::vector<ChapterRow> MakeRows(int count, std::vector<bool> checked = {}) {
    std::vector<ChapterRow> rows;
    for (int i = 1; i <= count; ++i) {
        ChapterRow row;
        row.number = std::to_string(i);
        row.title = "t" + std::to_string(i);
        // Rows past the end of `checked` stay unchecked, so MakeRows(7, {false, false, true})
        // checks only row 3.
        row.checked = i - 1 < static_cast<int>(checked.size()) && checked[i - 1];
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Titles(const ChapterTable& table) {
    std::vector<std::string> titles;
    for (const ChapterRow& row : table.Rows()) titles.push_back(row.title);
    return titles;
}

std::vector<std::string> Numbers(const ChapterTable& table) {
    std::vector<std::string> numbers;
    for (const ChapterRow& row : table.Rows()) numbers.push_back(row.number);
    return numbers;
}

std::vector<bool> Marks(const ChapterTable& table) {
    std::vector<bool> marks;
    for (const ChapterRow& row : table.Rows()) marks.push_back(row.checked);
    return marks;
}

using Strings = std::vector<std::string>;
using Positions = std::vector<int>;

TEST(ListEditing, MarkAndInvertAll) {
    ChapterTable table;
    table.SetRows(MakeRows(4, {true, false, true, false}));
    // Both helpers return true on a table with rows and false on an empty one.
    EXPECT_TRUE(InvertAllRows(table));
    EXPECT_EQ(Marks(table), (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(MarkAllRows(table));
    EXPECT_EQ(Marks(table), (std::vector<bool>{true, true, true, true}));

    ChapterTable empty;
    EXPECT_FALSE(MarkAllRows(empty));
    EXPECT_FALSE(InvertAllRows(empty));
}

TEST(ListEditing, ToggleTouchesOnlyTheGivenRows) {
    ChapterTable table;
    table.SetRows(MakeRows(4, {true, true, false, false}));
    // Position 0 is given twice but flips only once, and 9, past the last row, changes nothing.
    ToggleRows(table, {3, 0, 0, 9});
    EXPECT_EQ(Marks(table), (std::vector<bool>{false, true, false, true}));
}

TEST(ListEditing, DeleteRenumbersFromTheFirstDeletedRow) {
    ChapterTable table;
    table.SetRows(MakeRows(10));
    // Positions are 0-based and need not be sorted, so {4, 2, 3} removes t3 to t5. The remaining
    // rows are renumbered 1 to 7, and an empty list deletes nothing.
    DeleteRows(table, {4, 2, 3});
    EXPECT_EQ(Numbers(table), (Strings{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(Titles(table), (Strings{"t1", "t2", "t6", "t7", "t8", "t9", "t10"}));
    DeleteRows(table, {});
    EXPECT_EQ(table.RowCount(), 7);
}

TEST(ListEditing, EveryNthSelection) {
    struct Case {
        int first, interval, last, rows;
        int lastRow;
        bool tooWide;
        Positions positions;
    } cases[] = {
        {1, 4, 9999, 10, 10, false, {0, 4, 8}},
        {1, 10, 9999, 10, 10, true, {}},
        {1, 10, 10, 10, 10, true, {}},
        {1, 0, 9999, 10, 10, true, {}},  // an interval below 1 is refused, not looped on
        {1, -3, 9999, 10, 10, true, {}},
        {0, 3, 7, 10, 7, false, {2, 5}},  // row 0 starts inside the list one step later
        {2, 2, 6, 10, 6, false, {1, 3, 5}},
        {1, 4, 9999, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        // first and last are 1-based row numbers, while positions are 0-based. For example,
        // 1/4/9999 over 10 rows clamps lastRow to 10 and picks rows 1, 5 and 9, giving positions
        // 0, 4 and 8. An interval that would pick only one row, or no row, is flagged as too wide.
        EveryNthSelection got = SelectEveryNth(c.first, c.interval, c.last, c.rows);
        EXPECT_EQ(got.lastRow, c.lastRow) << c.first << "/" << c.interval << "/" << c.last;
        EXPECT_EQ(got.intervalTooWide, c.tooWide) << c.first << "/" << c.interval;
        EXPECT_EQ(got.positions, c.positions) << c.first << "/" << c.interval;
    }
}

TEST(ListEditing, MoveUpKeepsTheGapsAndClosesUpTheRest) {
    ChapterTable table;
    table.SetRows(MakeRows(7, {false, false, true}));
    // Moving positions 2 and 5 up by 2 puts t3 at 0 and t6 at 3. The unselected rows fill the
    // freed places in their old order.
    auto moved = MoveSelectedRows(table, {2, 5}, MoveDirection::kUp, 2);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (Positions{0, 3}));
    EXPECT_EQ(Titles(table), (Strings{"t3", "t1", "t2", "t6", "t4", "t5", "t7"}));
    // Rows keep their numbers and marks when they move.
    EXPECT_EQ(Numbers(table), (Strings{"3", "1", "2", "6", "4", "5", "7"}));
    EXPECT_TRUE(table.Row(0).checked);
}

TEST(ListEditing, MoveWithAnOversizedDistanceStopsAtTheEdge) {
    ChapterTable table;
    table.SetRows(MakeRows(6));
    // The first selected row stops at the edge, and the second keeps its one-row distance from it.
    // Moving down by 9 over 6 rows likewise ends at positions 3 and 5.
    EXPECT_EQ(*MoveSelectedRows(table, {1, 3}, MoveDirection::kUp, 5), (Positions{0, 2}));
    EXPECT_EQ(Titles(table), (Strings{"t2", "t1", "t4", "t3", "t5", "t6"}));

    table.SetRows(MakeRows(6));
    EXPECT_EQ(*MoveSelectedRows(table, {1, 3}, MoveDirection::kDown, 9), (Positions{3, 5}));
    EXPECT_EQ(Titles(table), (Strings{"t1", "t3", "t5", "t2", "t6", "t4"}));
}

TEST(ListEditing, MovesThatCannotBeMade) {
    ChapterTable table;
    table.SetRows(MakeRows(4));
    // A selected row already at the top, an empty selection, or a distance below 1 gives an empty
    // result.
    EXPECT_FALSE(MoveSelectedRows(table, {0, 2}, MoveDirection::kUp, 1));
    EXPECT_FALSE(MoveSelectedRows(table, {}, MoveDirection::kDown, 1));
    EXPECT_FALSE(MoveSelectedRows(table, {1}, MoveDirection::kDown, 0));
    EXPECT_FALSE(MoveSelectedRows(table, {1}, MoveDirection::kUp, -2));
    // Down from the bottom row is no error: the rows stay where they are.
    EXPECT_EQ(*MoveSelectedRows(table, {1, 3}, MoveDirection::kDown, 2), (Positions{1, 3}));
    EXPECT_EQ(Titles(table), (Strings{"t1", "t2", "t3", "t4"}));
}

}  // namespace
}  // namespace lorvane
