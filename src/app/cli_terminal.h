// What lorvane-cli writes to a terminal: text from web pages made harmless, and the progress bar.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/download/book_run.h"

namespace lorvane {

// `utf8` with every control character (C0, DEL, C1) and every bidirectional override replaced by
// "?", so that a page's title cannot move the cursor, recolour or rewrite the reader's terminal.
std::string ForTerminal(std::string_view utf8);
// A GBK text (from a page or the rule file), as the terminal may show it.
std::string GbkForTerminal(std::string_view gbk);
// A file's name in quotes, for messages: "'name'".
std::string Quoted(const std::filesystem::path& path);
// A count and its noun, in the singular for one: "1 chapter", "0 chapters", "5 chapters".
std::string Counted(long long count, std::string_view one, std::string_view many);

// A one-line progress bar on standard error, redrawn at most ten times a second.
class ProgressBar {
  public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    void Draw(const BookRunProgress& progress, bool force = false);
    void Finish(const BookRunProgress& progress);
    // Ends the bar's line, so that a message starts on a line of its own; the next Draw starts a
    // new bar.
    void EndLine();

  private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace lorvane
