#include "core/download/chapter_checks.h"

#include <algorithm>
#include <functional>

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

std::vector<std::string> ReadBlockPhrases(const std::filesystem::path& file) {
    std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return DefaultBlockPhrases();
    std::string_view text = *bytes;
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
    size_t count = 0;
    bool inTag = false;
    for (size_t at = 0; at < html.size() && count < enough;) {
        const int length = CharLength(html, at);
        const char c = html[at];
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
                   !(length == 2 && c == '\xA1' && html[at + 1] == '\xA1')) {
            ++count;
        }
        at += static_cast<size_t>(length);
    }
    return count;
}

RowFailure CheckChapterBody(std::string_view body, const std::vector<std::string>& blockPhrases,
                            size_t minimumCharacters) {
    const size_t characters =
        ReadableCharacters(body, std::max(kBlockPageCharacters, minimumCharacters));
    if (characters < kBlockPageCharacters) {
        for (const std::string& phrase : blockPhrases) {
            if (ContainsText(body, phrase, true)) return {FailureReason::kBlockPage, phrase};
        }
    }
    if (characters < minimumCharacters) {
        return {FailureReason::kTooShort, std::to_string(characters)};
    }
    return {};
}

SeenTexts::Claim SeenTexts::ClaimText(std::string_view body, std::string_view address,
                                      int rowIndex) {
    const Key key{std::hash<std::string_view>{}(body), body.size()};
    const size_t addressHash = std::hash<std::string_view>{}(address);
    std::lock_guard lock(mutex_);
    const auto [found, inserted] = owners_.try_emplace(key, Owner{addressHash, rowIndex, false});
    Owner& owner = found->second;
    if (inserted || (!owner.refused && owner.addressHash == addressHash)) return {};
    Claim claim{true, owner.rowIndex, !owner.refused};
    owner.refused = true;
    return claim;
}

}  // namespace lorvane
