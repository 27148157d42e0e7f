// The GBK text operations against plain versions of the same rules: walk the text one character at
// a time from its first byte and compare bytes there. The fast versions skip ahead with memchr,
// read runs of high bytes backwards and step eight bytes at a time; they must find exactly what
// the plain walk finds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/gbk_text.h"
#include "fuzz_check.h"

namespace {

using namespace lorvane;

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool PlainMatchAt(std::string_view text, size_t at, std::string_view part, bool ignoreCase) {
    if (at > text.size() || text.size() - at < part.size()) return false;
    for (size_t k = 0; k < part.size(); ++k) {
        const char a = text[at + k];
        const char b = part[k];
        if (ignoreCase ? Fold(a) != Fold(b) : a != b) return false;
    }
    return true;
}

// The first match at a character start at or after the 0-based `from`, where a character is taken
// to start at `walkFrom` (at most `from`); npos when none. An empty part matches at the end too.
size_t PlainFind(std::string_view text, std::string_view part, size_t walkFrom, size_t from,
                 bool ignoreCase) {
    for (size_t at = walkFrom; at <= text.size();
         at += at < text.size() ? CharLength(text, at) : 1) {
        if (at >= from && PlainMatchAt(text, at, part, ignoreCase)) return at;
    }
    return std::string_view::npos;
}

int PlainFindText(std::string_view text, std::string_view part, int start, bool ignoreCase) {
    const size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
    if (from > text.size()) return -1;
    const size_t at = PlainFind(text, part, 0, from, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

// The other way round from the code it checks: every character start first, then a walk back
// from the last one before `before` to the first that matches.
int PlainFindLastText(std::string_view text, std::string_view part, int before, bool ignoreCase) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += CharLength(text, at)) starts.push_back(at);
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
        if (static_cast<long>(*at) + 1 >= before) continue;
        if (PlainMatchAt(text, *at, part, ignoreCase)) return static_cast<int>(*at) + 1;
    }
    return -1;
}

// One left-to-right pass; after a replacement the walk goes on behind the replaced text.
std::string PlainReplace(std::string_view text, const std::vector<std::string>& pairs,
                         bool ignoreCase) {
    std::string result;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (size_t k = 0; k + 1 < pairs.size() && !replaced; k += 2) {
            if (!pairs[k].empty() && PlainMatchAt(text, at, pairs[k], ignoreCase)) {
                result += pairs[k + 1];
                at += pairs[k].size();
                replaced = true;
            }
        }
        if (!replaced) {
            result.append(text.substr(at, CharLength(text, at)));
            at += CharLength(text, at);
        }
    }
    return result;
}

std::vector<std::string> PlainSplit(std::string_view text, std::string_view separator) {
    if (text.empty()) return {};
    if (separator.empty()) return {std::string(text)};
    std::vector<std::string> pieces;
    size_t pieceStart = 0;
    for (;;) {
        const size_t at = PlainFind(text, separator, pieceStart, pieceStart, false);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + separator.size();
    }
    if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> characters;
    for (size_t at = 0; at < text.size(); at += CharLength(text, at)) {
        characters.emplace_back(text.substr(at, CharLength(text, at)));
    }
    return characters;
}

bool IsBlank(const std::string& character) {
    return character == " " || character == "\xA1\xA1";
}

std::string PlainTrim(std::string_view text) {
    const std::vector<std::string> characters = Characters(text);
    size_t begin = 0;
    size_t end = characters.size();
    while (begin < end && IsBlank(characters[begin])) ++begin;
    while (end > begin && IsBlank(characters[end - 1])) --end;
    std::string trimmed;
    for (size_t k = begin; k < end; ++k) trimmed += characters[k];
    return trimmed;
}

std::string PlainRemoveBlanks(std::string_view text) {
    std::string kept;
    for (const std::string& character : Characters(text)) {
        if (!IsBlank(character)) kept += character;
    }
    return kept;
}

std::string PlainTextBetween(std::string_view text, std::string_view left, std::string_view right,
                             int start, bool ignoreCase) {
    const std::vector<std::string> quote = {Gbk("#引号"), "\""};
    const std::string leftMarker = PlainReplace(left, quote, false);
    const std::string rightMarker = PlainReplace(right, quote, false);
    if (text.empty() || rightMarker.empty()) return {};
    const int leftAt = PlainFindText(text, leftMarker, start, ignoreCase);
    if (leftAt < 0) return {};
    const int bodyAt = leftAt + static_cast<int>(leftMarker.size());
    const int rightAt = PlainFindText(text, rightMarker, bodyAt, ignoreCase);
    if (rightAt < 0) return {};
    return std::string(text.substr(bodyAt - 1, rightAt - bodyAt));
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || at + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool ignoreCase = input.ConsumeBool();
    const std::string part = input.ConsumeRandomLengthString(16);
    const std::string other = input.ConsumeRandomLengthString(16);
    const int start = input.ConsumeIntegralInRange<int>(-1, 4096);
    const std::string text = input.ConsumeRemainingBytesAsString();

    FUZZ_CHECK(FindText(text, part, start, ignoreCase) ==
               PlainFindText(text, part, start, ignoreCase));
    FUZZ_CHECK(FindLastText(text, part, start, ignoreCase) ==
               PlainFindLastText(text, part, start, ignoreCase));
    FUZZ_CHECK(ContainsText(text, part, ignoreCase) ==
               (PlainFindText(text, part, 1, ignoreCase) > 0));
    FUZZ_CHECK(ReplaceAll(text, part, other, ignoreCase) ==
               PlainReplace(text, {part, other}, ignoreCase));
    // Two pairs where the second may start like the first: the first in table order wins.
    const std::vector<std::string> pairs = {part, other, other, part};
    FUZZ_CHECK(Replacements({part, other, other, part}, ignoreCase).ApplyTo(text) ==
               PlainReplace(text, pairs, ignoreCase));

    const std::vector<std::string> pieces = SplitText(text, part);
    FUZZ_CHECK(pieces == PlainSplit(text, part));
    if (!part.empty() && !text.ends_with(part)) FUZZ_CHECK(JoinText(pieces, part) == text);

    FUZZ_CHECK(TextBetween(text, part, other, start, ignoreCase) ==
               PlainTextBetween(text, part, other, start, ignoreCase));
    FUZZ_CHECK(TrimBlanks(text) == PlainTrim(text));
    FUZZ_CHECK(RemoveBlanks(text) == PlainRemoveBlanks(text));
    FUZZ_CHECK(IsValidUtf8(GbkToUtf8(text)));
    FUZZ_CHECK(Utf8ToGbk(text).size() <= text.size());
    return 0;
}
