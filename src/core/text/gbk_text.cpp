#include "core/text/gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace lorvane {
namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether the eight bytes at `bytes` are all 0x80 or above: long runs of two-byte characters are
// stepped over eight bytes at a time.
bool AllHigh(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080u) == 0x8080808080808080u;
}

bool MatchesAt(std::string_view text, size_t index, std::string_view part, bool ignoreCase) {
    if (text.size() - index < part.size()) return false;
    if (!ignoreCase) return std::memcmp(text.data() + index, part.data(), part.size()) == 0;
    for (size_t k = 0; k < part.size(); ++k) {
        if (FoldAscii(text[index + k]) != FoldAscii(part[k])) return false;
    }
    return true;
}

// First character boundary at or after the 0-based byte index `from`.
size_t AlignToCharacter(std::string_view text, size_t from) {
    if (from >= text.size()) return text.size();
    size_t boundary = 0;
    StartsCharacter(text, boundary, from);
    return boundary;
}

// First byte position at or after `from` where `part` matches, wherever it lies; npos when none.
size_t FindAnywhere(std::string_view text, std::string_view part, size_t from, bool ignoreCase) {
    const char first = FoldAscii(part[0]);
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    if (!ignoreCase || !firstIsLetter) {
        // memchr and memcmp do the scanning; only the rest of a candidate is compared folded.
        for (size_t at = text.find(part[0], from); at != std::string_view::npos;
             at = text.find(part[0], at + 1)) {
            if (MatchesAt(text, at, part, ignoreCase)) return at;
        }
        return std::string_view::npos;
    }
    for (size_t at = from; at + part.size() <= text.size(); ++at) {
        if (FoldAscii(text[at]) == first && MatchesAt(text, at, part, true)) return at;
    }
    return std::string_view::npos;
}

// First occurrence at or after the character boundary `index`, as a 0-based index or npos. A
// candidate that begins on the second byte of a character is passed over.
size_t FindFromBoundary(std::string_view text, std::string_view part, size_t index,
                        bool ignoreCase) {
    if (part.empty()) return index <= text.size() ? index : std::string_view::npos;
    size_t boundary = index;
    for (size_t at = FindAnywhere(text, part, index, ignoreCase); at != std::string_view::npos;
         at = FindAnywhere(text, part, boundary, ignoreCase)) {
        if (StartsCharacter(text, boundary, at)) return at;
    }
    return std::string_view::npos;
}

bool IsBlankAt(std::string_view text, size_t index) {
    if (text[index] == ' ') return true;
    return index + 1 < text.size() && static_cast<unsigned char>(text[index]) == 0xA1 &&
           static_cast<unsigned char>(text[index + 1]) == 0xA1;
}

// One iconv descriptor per thread and direction: opening one is far dearer than a conversion.
class Converter {
  public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts everything; `skipInvalid` says how many input bytes one unconvertible character
    // spans, and each such character becomes "?". `expectedBytes` is room for the output that
    // usually suffices (it grows when not): texts of megabytes pass here.
    template <typename SkipInvalid>
    std::string Convert(std::string_view input, size_t expectedBytes, SkipInvalid skipInvalid) {
        std::string output;
        if (handle_ == reinterpret_cast<iconv_t>(-1)) return output;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        output.resize(expectedBytes + 16);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        size_t written = 0;
        while (inLeft > 0) {
            char* out = output.data() + written;
            size_t outLeft = output.size() - written;
            size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            written = output.size() - outLeft;
            if (result != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: one character that cannot be converted.
            size_t skip = std::min(inLeft, skipInvalid(std::string_view(in, inLeft)));
            in += skip;
            inLeft -= skip;
            if (written == output.size()) output.resize(output.size() * 2);
            output[written++] = '?';
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        output.resize(written);
        return output;
    }

  private:
    iconv_t handle_;
};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes of the UTF-8 character (or of the invalid byte) at the start of `rest`.
size_t Utf8InvalidSpan(std::string_view rest) {
    unsigned char lead = static_cast<unsigned char>(rest[0]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (lead >= 0xF5) length = 1;
    if (length > rest.size()) return 1;
    for (size_t k = 1; k < length; ++k) {
        if (!IsContinuation(static_cast<unsigned char>(rest[k]))) return 1;
    }
    return length;
}

// Bytes of the GBK character (or of the invalid byte) at the start of `rest`.
size_t GbkInvalidSpan(std::string_view rest) {
    unsigned char lead = static_cast<unsigned char>(rest[0]);
    if (rest.size() < 2 || lead < 0x81 || lead == 0xFF) return 1;
    unsigned char trail = static_cast<unsigned char>(rest[1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

}  // namespace

bool StartsCharacter(std::string_view text, size_t& boundary, size_t index) {
    size_t runStart = index;
    while (runStart >= boundary + 8 && AllHigh(text.data() + runStart - 8)) runStart -= 8;
    while (runStart > boundary && static_cast<unsigned char>(text[runStart - 1]) >= 0x80) {
        --runStart;
    }
    // runStart begins a character, and so does every second byte of the high run after it.
    const bool starts = (index - runStart) % 2 == 0;
    boundary = starts ? index : index + 1;
    return starts;
}

int FindText(std::string_view text, std::string_view part, int start, bool ignoreCase) {
    const size_t index = start > 1 ? static_cast<size_t>(start - 1) : 0;
    if (index > text.size()) return -1;  // nothing, not even an empty part, lies past the end
    size_t found = FindFromBoundary(text, part, AlignToCharacter(text, index), ignoreCase);
    return found == std::string_view::npos ? -1 : static_cast<int>(found) + 1;
}

int FindLastText(std::string_view text, std::string_view part, int before, bool ignoreCase) {
    int last = -1;
    for (size_t i = 0; i < text.size() && static_cast<int>(i) + 1 < before;
         i += CharLength(text, i)) {
        if (MatchesAt(text, i, part, ignoreCase)) last = static_cast<int>(i) + 1;
    }
    return last;
}

bool ContainsText(std::string_view text, std::string_view part, bool ignoreCase) {
    return FindFromBoundary(text, part, 0, ignoreCase) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase) {
    if (from.empty()) return std::string(text);
    size_t at = FindFromBoundary(text, from, 0, ignoreCase);
    if (at == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    for (; at != std::string_view::npos; at = FindFromBoundary(text, from, copied, ignoreCase)) {
        result.append(text.substr(copied, at - copied)).append(to);
        copied = at + from.size();
    }
    result.append(text.substr(copied));
    return result;
}

Replacements::Replacements(const std::vector<std::string_view>& pairs, bool ignoreCase)
    : ignoreCase_(ignoreCase) {
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        if (pairs[k].empty()) continue;
        const size_t index = pairs_.size();
        pairs_.push_back({std::string(pairs[k]), std::string(pairs[k + 1])});
        const unsigned char first = static_cast<unsigned char>(pairs[k][0]);
        starts_[first] = true;
        highStarts_ |= first >= 0x80;
        if (ignoreCase) {
            starts_[static_cast<unsigned char>(std::tolower(first))] = true;
            starts_[static_cast<unsigned char>(std::toupper(first))] = true;
        }
        if (pairs[k].size() == 1) {
            for (std::vector<size_t>& list : bySecondByte_) list.push_back(index);
        } else {
            const char second = ignoreCase ? FoldAscii(pairs[k][1]) : pairs[k][1];
            bySecondByte_[static_cast<unsigned char>(second)].push_back(index);
        }
    }
}

std::string Replacements::ApplyTo(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    size_t boundary = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!highStarts_) {
            while (at + 8 <= text.size() && AllHigh(text.data() + at)) at += 8;
            if (at == text.size()) break;
        }
        if (!starts_[static_cast<unsigned char>(text[at])]) continue;
        if (!StartsCharacter(text, boundary, at)) continue;  // the second byte of a character
        // At the last byte only one-byte texts can match, and every list holds those.
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        const char second = ignoreCase_ ? FoldAscii(next) : next;
        for (const size_t index : bySecondByte_[static_cast<unsigned char>(second)]) {
            const Pair& pair = pairs_[index];
            if (!MatchesAt(text, at, pair.from, ignoreCase_)) continue;
            result.append(text.substr(copied, at - copied)).append(pair.to);
            copied = boundary = at + pair.from.size();
            at = copied - 1;
            break;
        }
    }
    result.append(text.substr(copied));
    return result;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) return {std::string(text)};
    size_t pieceStart = 0;
    for (size_t at = FindFromBoundary(text, separator, 0, false); at != std::string_view::npos;
         at = FindFromBoundary(text, separator, pieceStart, false)) {
        pieces.emplace_back(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + separator.size();
    }
    if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::string JoinText(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string joined;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) joined.append(separator);
        joined.append(pieces[k]);
    }
    return joined;
}

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlankAt(text, begin)) begin += text[begin] == ' ' ? 1 : 2;
    // The end is found by walking forward, so that a trailing A1 A1 is only taken for a blank when
    // it really is one character.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        bool blank = IsBlankAt(text, i);
        size_t length = blank ? (text[i] == ' ' ? 1 : 2) : CharLength(text, i);
        i += length;
        if (!blank) end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string RemoveBlanks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (IsBlankAt(text, i)) {
            i += text[i] == ' ' ? 1 : 2;
            continue;
        }
        int length = CharLength(text, i);
        result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

int LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value =
            std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = FoldAscii(c);
    return lower;
}

std::string TextUpToZero(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::string Utf8ToGbk(std::string_view utf8) {
    thread_local Converter converter("CP936", "UTF-8");
    // No character takes more bytes in GBK than in UTF-8.
    return converter.Convert(utf8, utf8.size(), Utf8InvalidSpan);
}

std::string GbkToUtf8(std::string_view gbk) {
    thread_local Converter converter("UTF-8", "CP936");
    // A two-byte character takes three bytes in UTF-8, any other one byte.
    return converter.Convert(gbk, gbk.size() / 2 * 3 + 1, GbkInvalidSpan);
}

namespace {

std::string WithQuotes(std::string_view marker) {
    static const std::string quoteMarker = Gbk("#引号");
    return ReplaceAll(marker, quoteMarker, "\"");
}

}  // namespace

std::optional<std::string> FindTextBetween(std::string_view text, std::string_view left,
                                           std::string_view right, int start, bool ignoreCase) {
    const std::string leftMarker = WithQuotes(left);
    const std::string rightMarker = WithQuotes(right);
    if (text.empty() || rightMarker.empty()) return std::nullopt;
    int leftAt = FindText(text, leftMarker, start, ignoreCase);
    if (leftAt < 0) return std::nullopt;
    int bodyAt = leftAt + static_cast<int>(leftMarker.size());
    int rightAt = FindText(text, rightMarker, bodyAt, ignoreCase);
    if (rightAt < 0) return std::nullopt;
    return std::string(text.substr(bodyAt - 1, rightAt - bodyAt));
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start, bool ignoreCase) {
    return FindTextBetween(text, left, right, start, ignoreCase).value_or(std::string());
}

}  // namespace lorvane
