// The chapter pages and rows of the download tests' loopback books: each chapter number has a
// path, its page holds the body between the markers the tests' rules use, and its row is titled
// "第N章".
#pragma once

#include <string>
#include <vector>

#include "core/chapters/chapter_table.h"
#include "core/text/gbk_text.h"

namespace lorvane::testing {

inline const std::string kLeftMarker = "<div id=\"content\">";
inline const std::string kRightMarker = "</div>";

inline std::string ChapterPage(const std::string& body) {
    return "<html><h1>x</h1>" + kLeftMarker + body + kRightMarker + "<p>footer</p></html>";
}

inline std::string ChapterPath(int number) {
    return "/c/" + std::to_string(number) + ".html";
}

inline std::string ChapterTitle(int number) {
    return Gbk("第") + std::to_string(number) + Gbk("章");
}

// Rows for chapters 1 to `count`, checked and waiting.
inline std::vector<ChapterRow> ChapterRows(int count) {
    std::vector<ChapterRow> rows;
    for (int number = 1; number <= count; ++number) {
        rows.push_back({std::to_string(number), ChapterTitle(number), ChapterPath(number),
                        RowStatus::kWaiting, true});
    }
    return rows;
}

}  // namespace lorvane::testing
