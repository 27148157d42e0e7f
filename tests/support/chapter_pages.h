// The chapter pages and rows of the download tests' loopback books: each chapter number has a
// path, its page holds the body between the markers the tests' rules use, and its row is titled
// "第N章". Also the wait for a condition that tests of threads need.
#pragma once

#include <chrono>
#include <string>
#include <thread>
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

// Polls until `done` holds; false when it still does not after 10 s.
template <typename Condition>
bool Eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace lorvane::testing
