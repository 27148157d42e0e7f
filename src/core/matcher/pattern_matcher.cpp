#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/matcher/pattern_matcher.h"

#include <algorithm>

#include <pcre2.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/matcher/engine_pattern.h"
#include "core/matcher/pattern_error_text.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Bounds for one search, so that a rule's catastrophic pattern cannot freeze its thread. PCRE2's
// match limit counts backtracking steps afresh at every start position, so on its own it bounds
// one attempt but no search: a pattern that takes a million steps at every place would run for
// minutes over a page. The whole search (every match of a global search, or a replacement) gets a
// time budget as well, checked by a callout at the start of every attempt; the shipped patterns
// take some 50 ms over a chapter list at the size cap of a fetch. The depth and heap limits bound
// the interpreter's memory, and the JIT stack bounds the compiled code's.
constexpr std::chrono::milliseconds kSearchTime{1000};
constexpr int kSearchTimeSpent = PCRE2_ERROR_CALLOUT;
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 1024 * 1024;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, JitStackDeleter>;

PCRE2_SPTR Units(const std::string& text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

bool IsLimitError(int rc) {
    return rc == kSearchTimeSpent || rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
           rc == PCRE2_ERROR_NOMEMORY;
}

// Bytes of the UTF-8 character that starts at `offset` (the subject is always valid UTF-8).
size_t Utf8Length(const std::string& text, size_t offset) {
    unsigned char lead = static_cast<unsigned char>(text[offset]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size() - offset);
}

// Characters, not bytes, of a UTF-8 text: what a reader counts in a pattern.
int CharacterCount(std::string_view utf8) {
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

using Deadline = std::chrono::steady_clock::time_point;

int CheckDeadline(pcre2_callout_block*, void* deadline) {
    bool late = std::chrono::steady_clock::now() > *static_cast<const Deadline*>(deadline);
    return late ? kSearchTimeSpent : 0;
}

}  // namespace

struct PatternMatcher::State {
    // The engine object: compiled pattern (UTF-8) and the pattern as given after marker
    // substitution (GBK).
    CodePtr code;
    std::string pattern;
    bool global = true;
    // The match collection: for every match, the start and end offsets of group 0..groups in
    // `subject`; unset groups carry PCRE2_UNSET.
    std::string subject;  // UTF-8
    std::vector<PCRE2_SIZE> offsets;
    int groups = 0;
    bool hitLimit = false;
    Deadline deadline;      // of the search under way
    int errorCode = 0;      // the engine's error of the last Search; 0 without one
    int errorPosition = 0;  // for a refused pattern

    MatchContextPtr matchContext;
    JitStackPtr jitStack;
    CompileContextPtr compileContext;

    State() {
        compileContext.reset(pcre2_compile_context_create(nullptr));
        // "." stops at a line feed only ("^" and "$" are restated by EnginePattern). "\x{...}"
        // stays usable beside the "\uHHHH" escapes (see Search), and an escaped letter without a
        // meaning is the letter.
        if (compileContext) {
            pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_LF);
            pcre2_set_compile_extra_options(
                compileContext.get(), PCRE2_EXTRA_ALT_BSUX | PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
        }
        matchContext.reset(pcre2_match_context_create(nullptr));
        if (matchContext) {
            pcre2_set_callout(matchContext.get(), CheckDeadline, &deadline);
            pcre2_set_match_limit(matchContext.get(), kMatchLimit);
            pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
            pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);
            jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
            if (jitStack) pcre2_jit_stack_assign(matchContext.get(), nullptr, jitStack.get());
        }
    }

    void Clear() {
        code.reset();
        pattern.clear();
        subject.clear();
        offsets.clear();
        groups = 0;
        hitLimit = false;
        errorCode = 0;
        errorPosition = 0;
    }

    int MatchCount() const {
        return groups >= 0 && !offsets.empty()
                   ? static_cast<int>(offsets.size() / (2 * static_cast<size_t>(groups + 1)))
                   : 0;
    }

    // UTF-8 slice of group `group` of match `match` (both 0-based here); empty when unset.
    std::string_view Slice(int match, int group) const {
        size_t index = (static_cast<size_t>(match) * (groups + 1) + group) * 2;
        PCRE2_SIZE start = offsets[index];
        PCRE2_SIZE end = offsets[index + 1];
        if (start == PCRE2_UNSET || end == PCRE2_UNSET || start > end || end > subject.size()) {
            return {};
        }
        return std::string_view(subject).substr(start, end - start);
    }

    // Runs the compiled pattern over the subject and keeps every match. A search that fails
    // part-way (a limit, above all) keeps nothing, like a search without a match.
    void CollectMatches() {
        MatchDataPtr data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (!data) {
            hitLimit = true;
            return;
        }
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        size_t pairs = static_cast<size_t>(groups) + 1;
        deadline = std::chrono::steady_clock::now() + kSearchTime;
        PCRE2_SIZE start = 0;
        uint32_t options = 0;
        // The first call checks that the whole subject is valid UTF-8; later calls need not.
        uint32_t checked = 0;
        while (start <= subject.size()) {
            int rc = pcre2_match(code.get(), Units(subject), subject.size(), start,
                                 options | checked, data.get(), matchContext.get());
            checked = PCRE2_NO_UTF_CHECK;
            if (rc == PCRE2_ERROR_NOMATCH) {
                if (options == 0) break;
                // No non-empty match at the place of the previous empty one: move on by one
                // character and search normally again.
                options = 0;
                start += Utf8Length(subject, start);
                if (start > subject.size()) break;
                continue;
            }
            if (rc < 0) {
                offsets.clear();
                hitLimit = IsLimitError(rc);
                errorCode = rc;
                return;
            }
            offsets.insert(offsets.end(), ovector, ovector + 2 * pairs);
            if (!global) break;
            // A match that ends before it starts (\K in a lookahead) cannot move the search on.
            if (ovector[1] < ovector[0]) break;
            start = ovector[1];
            // After an empty match, look for a non-empty one at the same place first.
            options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
            if (options != 0 && start == subject.size()) break;
        }
    }
};

PatternMatcher::PatternMatcher() : state_(std::make_unique<State>()) {}

PatternMatcher::~PatternMatcher() = default;

bool PatternMatcher::Search(std::string_view pattern, std::string_view subject, bool caseSensitive,
                            bool multiline, bool global, bool quoteMarker) {
    State& s = *state_;
    s.Clear();
    if (!s.compileContext || !s.matchContext) return false;

    std::string gbkPattern(pattern);
    if (quoteMarker) {
        static const std::string marker = Gbk("#引号");
        gbkPattern = ReplaceAll(gbkPattern, marker, "\"");
    }
    const std::string userPattern = GbkToUtf8(gbkPattern);
    std::optional<std::string> utf8Pattern = EnginePattern(userPattern, multiline);
    if (!utf8Pattern) {
        // The only pattern refused before the engine sees it ends in a lone backslash.
        s.errorCode = PCRE2_ERROR_END_BACKSLASH;
        s.errorPosition = CharacterCount(userPattern) + 1;
        return false;
    }

    // JavaScript-style "\uHHHH" escapes are common in hand-written rules ("[\u4e00-\u9fa5]").
    // Pattern and subject are checked for valid UTF-8 rather than matched with
    // PCRE2_MATCH_INVALID_UTF: PCRE2 10.42's JIT then fails "\S", "\W" and "\D" on characters
    // beyond ASCII. The conversion from GBK always yields valid UTF-8 anyway. Multi-line anchors
    // are assertions of the pattern by now, so every "$" left is the end of the subject only. A
    // back-reference to a group that took no part matches the empty text. "\C" (one byte, half a
    // Chinese character) is locked out, so with bad escapes taken as letters it is the letter C
    // wherever the rewriting left it.
    uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    CodePtr code(pcre2_compile(Units(*utf8Pattern), utf8Pattern->size(), options, &errorCode,
                               &errorOffset, s.compileContext.get()));
    if (!code) {
        // Named in the reader's own pattern: the engine's form is longer (the callout and the
        // rewritten anchors), so its offsets would point past where the reader looks. The reader's
        // pattern, compiled as written, fails at the same fault.
        int userError = 0;
        PCRE2_SIZE userOffset = 0;
        CodePtr asWritten(pcre2_compile(Units(userPattern), userPattern.size(), options, &userError,
                                        &userOffset, s.compileContext.get()));
        if (asWritten) {
            userError = errorCode;  // a fault of the rewriting alone: named at the pattern's end
            userOffset = userPattern.size();
        }
        s.errorCode = userError;
        s.errorPosition = 1 + CharacterCount(std::string_view(userPattern).substr(0, userOffset));
        return false;
    }
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure

    uint32_t captures = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    s.code = std::move(code);
    s.pattern = std::move(gbkPattern);
    s.global = global;
    s.groups = static_cast<int>(captures);
    s.subject = GbkToUtf8(subject);
    s.CollectMatches();
    return true;
}

int PatternMatcher::MatchCount() const {
    return state_->MatchCount();
}

int PatternMatcher::GroupCount() const {
    return MatchCount() > 0 ? state_->groups : 0;
}

std::string PatternMatcher::GroupText(int match, int group) const {
    if (match < 1 || match > MatchCount() || group < 1 || group > state_->groups) return {};
    return Utf8ToGbk(state_->Slice(match - 1, group));
}

std::string PatternMatcher::MatchText(int match) const {
    if (match < 1 || match > MatchCount()) return {};
    return Utf8ToGbk(state_->Slice(match - 1, 0));
}

std::string PatternMatcher::PatternText() const {
    return state_->pattern;
}

std::string PatternMatcher::ReplaceMatches(std::string_view replacement) const {
    State& s = *state_;
    if (!s.code || !s.matchContext) return {};
    std::string utf8Replacement = GbkToUtf8(replacement);
    uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY |
                       PCRE2_SUBSTITUTE_UNKNOWN_UNSET;
    if (s.global) options |= PCRE2_SUBSTITUTE_GLOBAL;
    std::string output(s.subject.size() + utf8Replacement.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        s.deadline = std::chrono::steady_clock::now() + kSearchTime;
        PCRE2_SIZE length = output.size();
        int rc =
            pcre2_substitute(s.code.get(), Units(s.subject), s.subject.size(), 0, options, nullptr,
                             s.matchContext.get(), Units(utf8Replacement), utf8Replacement.size(),
                             reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        if (rc >= 0) {
            output.resize(length);
            return Utf8ToGbk(output);
        }
        if (rc != PCRE2_ERROR_NOMEMORY) return {};
        output.resize(length);  // the length needed, thanks to OVERFLOW_LENGTH
    }
    return {};
}

bool PatternMatcher::HitLimit() const {
    return state_->hitLimit;
}

std::string PatternMatcher::ErrorMessage() const {
    if (state_->errorCode == 0) return {};
    if (state_->errorCode == kSearchTimeSpent) return "search time limit exceeded";
    PCRE2_UCHAR message[256];
    const int length = pcre2_get_error_message(state_->errorCode, message, sizeof message);
    return length > 0 ? std::string(reinterpret_cast<const char*>(message), length) : "error";
}

std::string PatternMatcher::ErrorText() const {
    if (state_->errorCode == 0) return {};
    return PatternErrorText(state_->errorCode, ErrorMessage());
}

int PatternMatcher::ErrorPosition() const {
    return state_->errorPosition;
}

}  // namespace lorvane
