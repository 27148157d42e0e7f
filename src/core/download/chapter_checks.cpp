#include "core/download/chapter_checks.h"

#include <algorithm>
#include <cstring>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "core/web/body_decoding.h"

namespace lorvane {
namespace {

constexpr std::string_view kPhraseFileHeader =
    "# Lorvane：网站拦截页面的提示语，一行一句。\n"
    "# 下载到的章节正文不到300个字、又含有下面某一句时，它不是章节，而是网站的限流或验证页面：\n"
    "# 不保存，稍后重试。英文字母不分大小写。以 # 开头的行不算。可以自行增删。\n";

constexpr std::string_view kShippedPhrases[] = {
    "访问过于频繁",
    "操作过于频繁",
    "请求过于频繁",
    "请稍后再试",
    "请稍后重试",
    "请输入验证码",
    "Just a moment",
    "Checking your browser",
    "cf-browser-verification",
    "Access denied",
    "Too Many Requests",
};

// A 64-bit hash of a text, sixteen bytes to one wide multiplication, in three independent lanes:
// several times faster than the standard library's on chapter-sized texts.
constexpr std::uint64_t kSecret0 = 0xA0761D6478BD642FULL;
constexpr std::uint64_t kSecret1 = 0xE7037ED1A0B428DBULL;
constexpr std::uint64_t kSecret2 = 0x8EBC6AF09C88C6E3ULL;
constexpr std::uint64_t kSecret3 = 0x589965CC75374CC3ULL;

// The two halves of the 128-bit product, folded together.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t Word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t TextHash(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::uint64_t lane0 = kSecret0 ^ text.size();
    std::uint64_t lane1 = lane0;
    std::uint64_t lane2 = lane0;
    for (; end - at >= 48; at += 48) {
        lane0 = Mix(Word(at) ^ kSecret1, Word(at + 8) ^ lane0);
        lane1 = Mix(Word(at + 16) ^ kSecret2, Word(at + 24) ^ lane1);
        lane2 = Mix(Word(at + 32) ^ kSecret3, Word(at + 40) ^ lane2);
    }
    std::uint64_t hash = lane0 ^ lane1 ^ lane2;
    for (; end - at >= 16; at += 16) hash = Mix(Word(at) ^ kSecret1, Word(at + 8) ^ hash);
    // The last bytes, padded with zeros into two words.
    char tail[16] = {};
    std::memcpy(tail, at, static_cast<size_t>(end - at));
    hash = Mix(Word(tail) ^ kSecret1, Word(tail + 8) ^ hash);
    return Mix(hash ^ kSecret0, text.size() ^ kSecret3);
}

}  // namespace

std::filesystem::path BlockPhraseFilePath() {
    return "拦截页面提示语.txt";
}

const std::vector<std::string>& DefaultBlockPhrases() {
    static const std::vector<std::string> phrases = [] {
        std::vector<std::string> gbk;
        for (std::string_view phrase : kShippedPhrases) gbk.push_back(Gbk(phrase));
        return gbk;
    }();
    return phrases;
}

void EnsureBlockPhraseFile(const std::filesystem::path& file) {
    std::string text(kPhraseFileHeader);
    for (std::string_view phrase : kShippedPhrases) {
        text += phrase;
        text += '\n';
    }
    WriteNewFile(file, text);  // refuses to replace a file that is there
}

std::vector<std::string> ReadBlockPhrases(const std::filesystem::path& file, bool* cut) {
    // One byte more than the cap tells a file of exactly the cap from a longer one.
    std::optional<std::string> bytes = ReadFileStart(file, kMaxPhraseFileBytes + 1);
    if (cut) *cut = bytes && bytes->size() > kMaxPhraseFileBytes;
    if (!bytes) return DefaultBlockPhrases();
    std::string_view text = *bytes;
    if (text.size() > kMaxPhraseFileBytes) {
        // The line the cap cuts through is no phrase, nor is half a UTF-8 character; without a
        // line end within the cap nothing is left.
        text = text.substr(0, text.rfind('\n', kMaxPhraseFileBytes - 1) + 1);
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string gbk = IsUtf8(text) ? Utf8ToGbk(text) : std::string(text);
    std::vector<std::string> phrases;
    for (std::string line : SplitText(ReplaceAll(gbk, "\r\n", "\n"), "\n")) {
        line = TrimBlanks(line);
        if (!line.empty() && line.front() != '#') phrases.push_back(std::move(line));
    }
    return phrases;
}

size_t ReadableCharacters(std::string_view html, size_t enough) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(html.data());
    const size_t size = html.size();
    size_t count = 0;
    for (size_t at = 0; at < size && count < enough;) {
        const unsigned char c = bytes[at];
        if (c >= 0x80 && at + 1 < size) {
            count += c != 0xA1 || bytes[at + 1] != 0xA1;  // not a full-width blank
            at += 2;
        } else if (c == '<') {
            // A tag is no text: on past its end, or to the end when it has none.
            const void* end = std::memchr(bytes + at, '>', size - at);
            at = end == nullptr
                     ? size
                     : static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) + 1;
        } else {
            count += c > ' ';  // blanks, tabs and line breaks are no text
            ++at;
        }
    }
    return count;
}

RowFailure CheckChapterBody(std::string_view body, const std::vector<std::string>& blockPhrases,
                            size_t minimumCharacters) {
    const bool mayBeBlockPage = body.size() < kBlockPageBytes;
    if (!mayBeBlockPage && minimumCharacters == 0) return {};
    const size_t characters = ReadableCharacters(
        body, std::max(mayBeBlockPage ? kBlockPageCharacters : 0, minimumCharacters));
    if (mayBeBlockPage && characters < kBlockPageCharacters) {
        for (const std::string& phrase : blockPhrases) {
            if (ContainsText(body, phrase, true)) return {FailureReason::kBlockPage, phrase};
        }
    }
    if (characters < minimumCharacters) {
        return {FailureReason::kTooShort, std::to_string(characters)};
    }
    return {};
}

ChapterCut CutChapter(std::string_view pageText, std::string_view leftMarker,
                      std::string_view rightMarker, const std::vector<std::string>& blockPhrases,
                      size_t minimumCharacters) {
    ChapterCut cut;
    std::optional<std::string> body = FindTextBetween(pageText, leftMarker, rightMarker);
    if (!body) {
        cut.failure.reason = FailureReason::kNoMarkers;
        return cut;
    }
    cut.failure = CheckChapterBody(*body, blockPhrases, minimumCharacters);
    if (cut.failure.reason == FailureReason::kNone) cut.body = std::move(body);
    return cut;
}

SeenTexts::Owner& SeenTexts::SlotOf(std::vector<Owner>& table, std::uint64_t textHash,
                                    size_t length) {
    // The low bits chose the shard; the next ones choose the slot.
    const size_t mask = table.size() - 1;
    for (size_t at = (textHash >> 8) & mask;; at = (at + 1) & mask) {
        Owner& slot = table[at];
        if (!slot.taken || (slot.textHash == textHash && slot.length == length)) return slot;
    }
}

void SeenTexts::Grow(Shard& shard) {
    std::vector<Owner> table(std::max<size_t>(64, shard.table.size() * 2));
    for (const Owner& owner : shard.table) {
        if (owner.taken) SlotOf(table, owner.textHash, owner.length) = owner;
    }
    shard.table.swap(table);
}

SeenTexts::Claim SeenTexts::ClaimText(std::string_view body, std::string_view address,
                                      int rowIndex) {
    const std::uint64_t textHash = TextHash(body);
    const std::uint64_t addressHash = TextHash(address);
    Shard& shard = shards_[textHash % shards_.size()];
    std::lock_guard lock(shard.mutex);
    if ((shard.taken + 1) * 2 > shard.table.size()) Grow(shard);
    Owner& owner = SlotOf(shard.table, textHash, body.size());
    if (!owner.taken) {
        owner = {textHash, body.size(), {addressHash, 0}, {rowIndex, -1}, false, true};
        ++shard.taken;
        return {};
    }
    const bool second = owner.rows[1] >= 0;
    if (!owner.refused) {
        if (owner.addressHashes[0] == addressHash) return {};
        if (!second) {
            owner.addressHashes[1] = addressHash;
            owner.rows[1] = rowIndex;
            return {};
        }
        if (owner.addressHashes[1] == addressHash) return {};
    }
    // A row of another address: a list may name the first address again in a later row.
    const int otherRow = owner.addressHashes[0] != addressHash ? owner.rows[0] : owner.rows[1];
    Claim claim{true, otherRow};
    if (!owner.refused) claim.redo = owner.rows;
    owner.refused = true;
    return claim;
}

}  // namespace lorvane
