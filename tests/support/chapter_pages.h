// The pages and rows of the download tests' loopback books: the chapter-list page names the book
// and links its chapters, each chapter number has a path, its page holds the body between the
// markers the tests' rules use, and its row is titled "第N章".
#pragma once

#include <functional>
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

// Chapter numbers `first` to `last`.
inline std::vector<int> Ids(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

// A book's chapter-list page (GBK): its title in <h1>, its author after "作者：" in a <p>, and a
// row <dd><a href="N.html">TITLE</a></dd> per chapter number, linked relative to the page.
inline std::string ChapterListPage(const std::string& title, const std::string& author,
                                   const std::vector<int>& numbers,
                                   const std::function<std::string(int)>& titleOf = ChapterTitle) {
    std::string page = "<html><h1>" + title + "</h1><p>" + Gbk("作者：") + author + "</p><dl>\r\n";
    for (int number : numbers) {
        page += "<dd><a href=\"" + std::to_string(number) + ".html\">" + titleOf(number) +
                "</a></dd>\r\n";
    }
    return page + "</dl></html>";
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
