// The commands that trim and reorder a chapter list before a download. Highlighted rows (the
// list's own selection, separate from the check marks) come in and go out as ascending positions.
// Each command changes the table in one step under its lock, so it stays fast on long lists and
// never interleaves with a worker's status write.
#pragma once

#include <optional>
#include <vector>

#include "core/chapters/chapter_table.h"

namespace lorvane {

// False, changing nothing, when the list is empty.
bool MarkAllRows(ChapterTable& table);
bool InvertAllRows(ChapterTable& table);

// Inverts the check marks of the given rows.
void ToggleRows(ChapterTable& table, const std::vector<int>& positions);

// Deletes the given rows and renumbers from the first deleted position on.
void DeleteRows(ChapterTable& table, const std::vector<int>& positions);

// Writes position + 1 into the number of every row from `start` on.
void RenumberRows(ChapterTable& table, int start = 0);

// first, first + step, … up to `last`; negative positions are passed over. A step below 1 gives
// only `first`.
std::vector<int> HighlightStride(int first, int step, int last);

struct EveryNthSelection {
    int lastRow = 0;               // the last row, lowered to the row count when it was beyond it
    bool intervalTooWide = false;  // no second row fits, or the interval is below 1
    std::vector<int> positions;
};
// Every `interval`-th row from row `firstRow` to row `lastRow` (1-based, as typed).
EveryNthSelection SelectEveryNth(int firstRow, int interval, int lastRow, int rowCount);

enum class MoveDirection { kUp, kDown };
// Moves the highlighted rows as one pattern by `distance`, keeping their gaps; an oversized
// distance stops at the top or bottom. Returns the rows' new positions, or nothing when the move
// cannot be made (no highlighted row, a distance below 1, or upwards from the top row).
std::optional<std::vector<int>> MoveSelectedRows(ChapterTable& table,
                                                 const std::vector<int>& highlighted,
                                                 MoveDirection direction, int distance);

}  // namespace lorvane
