// Turning the HTML between a chapter page's markers into plain GBK text.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// Replaces the common entities and paragraph/line-break tags (any ASCII letter case) and "????",
// then folds runs of line breaks. Works character-wise, so no match starts on a trail byte.
std::string CleanChapterText(std::string_view text);

}  // namespace lorvane
