/*
 * Makes text from pages and rule files fit to print, and draws the progress bar. Every string goes
 * through ForTerminal, which scans the UTF-8 and swaps each harmful sequence for a single '?'; the
 * bar rewrites one line of standard error in place until EndLine ends it.
 */
#include "app/cli_terminal.h"

#include <cstdio>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// The UTF-8 length of the sequence at `text[i]` when it encodes a character that must not reach a
// terminal, else 0.
size_t UnsafeCharacterLength(std::string_view text, size_t i) {
    // Bytes past the end read as 0, so a sequence cut short at the end of the text never matches
    // the multi-byte tests.
    const auto byte = [&](size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned char first = byte(i);
    // Tab and line breaks lie below 0x20, so they also become '?'.
    if (first < 0x20 || first == 0x7F) return 1;
    // C1 controls, U+0080 to U+009F.
    if (first == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
    // Bidirectional marks and overrides: U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
    if (first == 0xE2 && byte(i + 1) == 0x80) {
        const unsigned char third = byte(i + 2);
        if (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)) return 3;
    }
    // U+2066 to U+2069 encode as E2 81 A6 to E2 81 A9.
    if (first == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9)
        return 3;
    return 0;
}

}  // namespace

std::string ForTerminal(std::string_view utf8) {
    std::string safe;
    safe.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (const size_t length = UnsafeCharacterLength(utf8, i)) {
            safe.push_back('?');
            i += length;
        } else {
            // Every other byte is copied as it is, invalid UTF-8 included.
            safe.push_back(utf8[i++]);
        }
    }
    return safe;
}

std::string GbkForTerminal(std::string_view gbk) {
    return ForTerminal(GbkToUtf8(gbk));
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + ForTerminal(path.string()) + "'";
}

std::string Counted(long long count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void ProgressBar::Draw(const BookRunProgress& progress, bool force) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    constexpr int kWidth = 30;
    const int done = progress.downloaded + progress.failed;
    // With no chapters posted the bar shows full; 7 of 20 chapters fill 30 * 7 / 20 = 10 of the 30
    // places.
    const int filled = progress.posted > 0 ? kWidth * done / progress.posted : kWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kWidth, '.');
    // The carriage return brings the cursor back to the start of the line, so each draw overwrites
    // the last.
    std::fprintf(stderr, "\r[%s] %d/%d chapters", bar.c_str(), done, progress.posted);
    if (progress.failed > 0) std::fprintf(stderr, ", %d failed", progress.failed);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish(const BookRunProgress& progress) {
    Draw(progress, true);
    EndLine();
}

void ProgressBar::EndLine() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
}

}  // namespace lorvane
