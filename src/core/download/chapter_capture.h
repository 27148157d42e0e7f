// The browser path of a download, for sites whose chapter text is written by scripts: a chapter
// page is read as the text that a browser has rendered from it rather than as the page's source.
// The rendering is the window's business; this is what is done with the text: the body is cut
// between the rule's markers, a page that shows too little of it is read again, and the chapter is
// cleaned and saved exactly as on the pool path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/download/chapter_downloader.h"

namespace lorvane {

inline constexpr int kCaptureAttempts = 5;
// A body with fewer bytes than this, blanks not counted, is taken for a page whose scripts have not
// written the chapter (yet).
inline constexpr size_t kShortestCapturedBody = 20;

// Loads `address` and gives the text it rendered (GBK); empty when nothing could be read. Gives
// nothing when the run is being torn down: the row is then left as it is.
using PageReader = std::function<std::optional<std::string>(const std::string& address)>;

// The length in bytes of `body` without its blanks and full-width blanks.
size_t CapturedTextMeasure(std::string_view body);

enum class CaptureOutcome {
    kSaved,      // the chapter file is written
    kFailed,     // every attempt fell short, or the file could not be written
    kAbandoned,  // the reader gave up because the run is being torn down
};

// Reads the row's page up to kCaptureAttempts times until its body between the markers is long
// enough, showing "正在下载" and then "重试下载N" as status, and saves it through the downloader. A
// row that never shows enough text counts as failed with the pool path's failure status.
CaptureOutcome CaptureChapter(ChapterDownloader& downloader, int rowIndex,
                              const PageReader& readPage);

}  // namespace lorvane
