/*
 * Implements the list commands, each as one Edit call so that the whole change happens under the
 * table's lock. Caller positions are first sorted, deduplicated and trimmed to the current size by
 * ValidPositions. Deletion then compacts the vector in one pass and renumbers, and moving builds a
 * fresh vector with the highlighted rows placed first and the rest poured into the gaps.
 * HighlightStride and SelectEveryNth only compute positions and touch no table.
 */
#include "core/chapters/list_editing.h"

#include <algorithm>
#include <string>

namespace lorvane {
namespace {

// The number text is 1-based, so position 0 gets "1"; a negative start counts as 0.
void Renumber(std::vector<ChapterRow>& rows, int start) {
    for (size_t p = static_cast<size_t>(std::max(start, 0)); p < rows.size(); ++p) {
        rows[p].number = std::to_string(p + 1);
    }
}

// Positions that lie within `count` rows, ascending and without repeats.
std::vector<int> ValidPositions(std::vector<int> positions, int count) {
    // Sorting must come first because std::unique drops only adjacent repeats: {5, 2, 5, -1}
    // becomes {-1, 2, 5}, and with count 4 the filter then leaves {2}.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::erase_if(positions, [count](int p) { return p < 0 || p >= count; });
    return positions;
}

}  // namespace

bool MarkAllRows(ChapterTable& table) {
    bool any = false;
    table.Edit([&](std::vector<ChapterRow>& rows) {
        any = !rows.empty();
        for (ChapterRow& row : rows) row.checked = true;
    });
    return any;
}

bool InvertAllRows(ChapterTable& table) {
    bool any = false;
    table.Edit([&](std::vector<ChapterRow>& rows) {
        any = !rows.empty();
        for (ChapterRow& row : rows) row.checked = !row.checked;
    });
    return any;
}

void ToggleRows(ChapterTable& table, const std::vector<int>& positions) {
    table.Edit([&](std::vector<ChapterRow>& rows) {
        for (int p : ValidPositions(positions, static_cast<int>(rows.size()))) {
            rows[p].checked = !rows[p].checked;
        }
    });
}

void DeleteRows(ChapterTable& table, const std::vector<int>& positions) {
    table.Edit([&](std::vector<ChapterRow>& rows) {
        std::vector<int> doomed = ValidPositions(positions, static_cast<int>(rows.size()));
        if (doomed.empty()) return;
        std::vector<bool> remove(rows.size(), false);
        for (int p : doomed) remove[p] = true;
        size_t kept = 0;
        for (size_t p = 0; p < rows.size(); ++p) {
            if (remove[p]) continue;
            if (kept != p) rows[kept] = std::move(rows[p]);
            ++kept;
        }
        rows.resize(kept);
        // Rows before the first deleted position keep their numbers: deleting {1, 3} from five
        // rows leaves old rows 0, 2 and 4, and renumbering from position 1 makes them "1", "2",
        // "3".
        Renumber(rows, doomed.front());
    });
}

void RenumberRows(ChapterTable& table, int start) {
    table.Edit([&](std::vector<ChapterRow>& rows) { Renumber(rows, start); });
}

std::vector<int> HighlightStride(int first, int step, int last) {
    // The position is checked after each step, so `first` is always tried.
    std::vector<int> positions;
    long long p = first;
    do {
        // A negative position is skipped but stepping goes on: first -3, step 2, last 4 gives 1
        // and 3.
        if (p >= 0) positions.push_back(static_cast<int>(p));
        p += step;
    } while (step >= 1 && p <= last);
    return positions;
}

EveryNthSelection SelectEveryNth(int firstRow, int interval, int lastRow, int rowCount) {
    EveryNthSelection selection;
    selection.lastRow = std::min(lastRow, rowCount);
    const long long first = static_cast<long long>(firstRow) - 1;
    const long long last = static_cast<long long>(selection.lastRow) - 1;
    // Rows typed 1-based become 0-based positions, and a second row must fit. For example,
    // firstRow 3, interval 2 and lastRow 4 give 2 + 2 > 3, so the interval is too wide; lastRow 5
    // gives last 4 and positions 2 and 4.
    if (interval < 1 || first + interval > last) {
        selection.intervalTooWide = true;
        return selection;
    }
    selection.positions =
        HighlightStride(static_cast<int>(first), interval, static_cast<int>(last));
    return selection;
}

std::optional<std::vector<int>> MoveSelectedRows(ChapterTable& table,
                                                 const std::vector<int>& highlighted,
                                                 MoveDirection direction, int distance) {
    std::optional<std::vector<int>> moved;
    table.Edit([&](std::vector<ChapterRow>& rows) {
        const int count = static_cast<int>(rows.size());
        std::vector<int> from = ValidPositions(highlighted, count);
        if (from.empty() || distance < 1) return;
        int shift = 0;
        if (direction == MoveDirection::kUp) {
            // Upwards, the shift is capped by the top highlighted row's position, so the block
            // stops at row 0; if that row is already at 0, nothing moves.
            shift = -std::min(distance, from.front());
            if (shift == 0) return;
        } else {
            // Downwards, the cap is the room below the last highlighted row. It can be 0; the rows
            // are then rebuilt unchanged and their positions are still returned.
            shift = std::min(distance, count - 1 - from.back());
        }
        // The highlighted rows land at their positions plus the shift; the others fill the
        // remaining places in their old order.
        std::vector<ChapterRow> result(rows.size());
        std::vector<bool> taken(rows.size(), false);
        std::vector<bool> isMoved(rows.size(), false);
        std::vector<int> to;
        for (int p : from) {
            result[p + shift] = std::move(rows[p]);
            taken[p + shift] = true;
            isMoved[p] = true;
            to.push_back(p + shift);
        }
        // For example, rows ABCDE with {1, 3} moved down 1: B and D take slots 2 and 4, then A, C
        // and E fill 0, 1 and 3. The result is ACBED, and {2, 4} is returned.
        size_t slot = 0;
        for (size_t p = 0; p < rows.size(); ++p) {
            if (isMoved[p]) continue;
            while (taken[slot]) ++slot;
            result[slot++] = std::move(rows[p]);
        }
        rows = std::move(result);
        moved = std::move(to);
    });
    return moved;
}

}  // namespace lorvane
