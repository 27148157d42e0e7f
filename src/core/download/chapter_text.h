// Turning the HTML between a chapter page's markers into plain GBK text.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// Replaces the common entities and paragraph/line-break tags (any ASCII letter case) and "????",
// then folds runs of line breaks. Works character-wise, so no match starts on a trail byte.
std::string CleanChapterText(std::string_view text);

// What a chapter file holds: the row's title on the first line, then the body cut from the page,
// cleaned together.
std::string ChapterFileText(std::string_view title, std::string_view body);
// The first line of the chapter file of a row of that title, whatever the body: the title cleaned,
// up to its first line break.
std::string ChapterTitleLine(std::string_view title);

}  // namespace lorvane
