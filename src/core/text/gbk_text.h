// The program's text model. A text is a std::string of GBK (code page 936) bytes: a byte of 0x80 or
// above starts a two-byte character, so every search steps over whole characters and never matches
// at a second byte. Positions are 1-based byte positions and a failed search gives -1. Only ASCII
// letters fold when case is ignored. Every module goes through these functions instead of
// re-deriving the rules.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// Length in bytes of the character that starts at `text[index]` (1 or 2; 1 for a lead byte that
// ends the text).
inline int CharLength(std::string_view text, size_t index) {
    return (static_cast<unsigned char>(text[index]) >= 0x80 && index + 1 < text.size()) ? 2 : 1;
}

// Whether a character starts at `text[index]` (index < size), given that one starts at `boundary`
// (at most `index`); `boundary` then moves to the first character start at or after `index`. A
// byte below 0x80 always ends a character, so only the run of high bytes just before `index` is
// read, and a left-to-right scan asking about ever later positions reads each byte at most once.
bool StartsCharacter(std::string_view text, size_t& boundary, size_t index);

// Position of the first occurrence of `part` at or after `start`, or -1. An empty part is found at
// `start` when it lies within the text (or just behind it).
int FindText(std::string_view text, std::string_view part, int start = 1, bool ignoreCase = false);

// Position of the last occurrence of `part` that begins before position `before`, or -1.
int FindLastText(std::string_view text, std::string_view part, int before, bool ignoreCase = false);

// Whether `part` occurs in `text` (character-wise).
bool ContainsText(std::string_view text, std::string_view part, bool ignoreCase = false);

// Every occurrence replaced in one left-to-right pass; replacements are not searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase = false);

// Several replacements in one left-to-right pass: at each character the first pair whose text
// matches there is replaced, and replacements are not searched again. Prepared once for many texts.
class Replacements {
  public:
    // `pairs` alternates replaced text and replacement; an empty replaced text never matches.
    explicit Replacements(const std::vector<std::string_view>& pairs, bool ignoreCase = false);

    std::string ApplyTo(std::string_view text) const;

  private:
    struct Pair {
        std::string from;
        std::string to;
    };
    std::vector<Pair> pairs_;
    bool ignoreCase_;
    bool highStarts_ = false;         // some replaced text starts with a byte of 0x80 or above
    std::array<bool, 256> starts_{};  // the bytes some replaced text starts with
    // By the byte that follows a candidate (folded when case is ignored): the pairs worth
    // comparing there, in table order; one-byte replaced texts are in every list.
    std::array<std::vector<size_t>, 256> bySecondByte_;
};

// Pieces between separators. Empty pieces between two separators are kept, an empty piece after a
// final separator is dropped, and an empty text gives no pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// Pieces joined with `separator` between them.
std::string JoinText(const std::vector<std::string>& pieces, std::string_view separator);

// Blanks are the space and the full-width space (A1 A1); tabs and line breaks are not blanks.
std::string TrimBlanks(std::string_view text);
std::string RemoveBlanks(std::string_view text);

// The integer at the start of the text (an optional sign, then digits); 0 when there is none.
// Values beyond the int range are clamped.
int LeadingInteger(std::string_view text);

std::string AsciiLower(std::string_view text);

// The text between the first `left` at or after `start` and the first `right` behind it; empty when
// either is missing. "#引号" in a marker stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool ignoreCase = false);
// The same, telling a missing marker (nothing) from markers with nothing between them ("").
std::optional<std::string> FindTextBetween(std::string_view text, std::string_view left,
                                           std::string_view right, int start = 1,
                                           bool ignoreCase = false);

// The bytes before the first zero byte (all of them when there is none).
std::string TextUpToZero(std::string_view bytes);

// UTF-8 to GBK and back. A character the target lacks, or a byte sequence that is not valid in the
// source, becomes one "?" and the conversion goes on to the end of the text.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// A GBK text written in the source as UTF-8, for the program's own literals: Gbk("下载完毕").
inline std::string Gbk(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

}  // namespace lorvane
