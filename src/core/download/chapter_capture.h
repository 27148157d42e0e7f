// The browser path of a download, for sites whose chapter text is written by scripts: a chapter
// page is read as the text that a browser has rendered from it rather than as the page's source.
// The rendering is the window's business; this is what is done with the text: the body is cut
// between the rule's markers, a page that shows too little of it is read again, and the chapter is
// cleaned and saved exactly as on the pool path.
#pragma once

#include <string>
#include <string_view>

#include "core/download/chapter_downloader.h"

namespace lorvane {

inline constexpr int kCaptureAttempts = 5;
// A body with fewer bytes than this, blanks not counted, is taken for a page whose scripts have not
// written the chapter (yet).
inline constexpr size_t kShortestCapturedBody = 20;

// The length in bytes of `body` without its blanks and full-width blanks.
size_t CapturedTextMeasure(std::string_view body);

// One row of the browser path, attempt by attempt. The window loads Address() for each attempt and
// offers the text the page shows, as often as it likes while the page's scripts write; when an
// attempt has shown too little for long enough it asks for the next one.
class RowCapture {
  public:
    enum class Offer {
        kTooShort,    // not the chapter (yet): too short, or rejected (the row's failure says why);
                      // offer again, or go on to the next attempt
        kSaved,       // the chapter file is written
        kSaveFailed,  // the chapter came but its file could not be written: the row failed
    };

    // Begins the row (rowStarted) and its first attempt ("正在下载").
    RowCapture(ChapterDownloader& downloader, int rowIndex);

    int Row() const { return rowIndex_; }
    int Attempt() const { return attempt_; }
    const std::string& Address() const { return address_; }

    // `pageText` (GBK) is what the page shows now.
    Offer Take(std::string_view pageText);
    // The attempt under way has shown too little: begins the next one ("重试下载N") and returns
    // true, or after the last records the row's failure and returns false.
    bool NextAttempt();

  private:
    ChapterDownloader& downloader_;
    const int rowIndex_;
    const ChapterRow row_;
    const std::string address_;
    int attempt_ = 1;
};

}  // namespace lorvane
