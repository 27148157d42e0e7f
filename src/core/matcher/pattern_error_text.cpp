/*
 * Turns a PCRE2 error code into a message for people who write rules. WordsFor gives fixed UTF-8
 * wording for the codes it knows; PatternErrorText converts that wording to GBK, or, for any other
 * code, puts the engine's own words inside a general GBK frame.
 */
#include "core/matcher/pattern_error_text.h"

// Must come before pcre2.h: it selects the 8-bit library, whose error-code names this switch uses.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// UTF-8 words for the faults hand-written rules run into; nullptr for the rest.
const char* WordsFor(int code) {
    // Codes that a reader would fix in the same way share one wording; for example, both kinds of
    // bad class range get the same text.
    switch (code) {
        case PCRE2_ERROR_END_BACKSLASH:
            return "末尾有一个单独的反斜杠 \\";
        case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
            return "{} 里的次数前大后小";
        case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
            return "{} 里的次数太大";
        case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
            return "缺少右方括号 ]";
        case PCRE2_ERROR_CLASS_RANGE_ORDER:
        case PCRE2_ERROR_CLASS_INVALID_RANGE:
            return "方括号里的范围写错了（前大后小，或不是两个字符之间）";
        case PCRE2_ERROR_QUANTIFIER_INVALID:
            return "*、+、? 或 {} 前面没有可以重复的内容";
        case PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY:
            return "(? 后面的写法不认识";
        case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
            return "缺少右括号 )";
        case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
            return "多了一个右括号 )，前面没有与它配对的左括号";
        case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE:
        case PCRE2_ERROR_BAD_RELATIVE_REFERENCE:
            return "引用了不存在的分组";
        case PCRE2_ERROR_MISSING_COMMENT_CLOSING:
            return "注释 (?# 缺少右括号 )";
        case PCRE2_ERROR_MISSING_CONDITION_CLOSING:
            return "条件分组缺少右括号 )";
        // Variable length, too complex and too long lookbehinds all point the reader to the same
        // fix.
        case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
        case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
        case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
            return "后行断言 (?<= 或 (?<! 里的内容长度必须固定";
        case PCRE2_ERROR_UNKNOWN_POSIX_CLASS:
            return "方括号里的 [:名称:] 不认识";
        case PCRE2_ERROR_MISSING_NAME_TERMINATOR:
        case PCRE2_ERROR_SUBPATTERN_NAME_EXPECTED:
        case PCRE2_ERROR_INVALID_SUBPATTERN_NAME:
            return "命名分组的名称写错了";
        case PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME:
            return "两个分组用了同一个名称";
        case PCRE2_ERROR_CODE_POINT_TOO_BIG:
        case PCRE2_ERROR_BACKSLASH_U_CODE_POINT_TOO_BIG:
        case PCRE2_ERROR_INVALID_HEXADECIMAL:
        case PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS:
            return "\\x 或 \\u 后面的字符编码写错了";
        case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
        case PCRE2_ERROR_PATTERN_TOO_LARGE:
        case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
            return "正则表达式太长或括号嵌套太深";
        // These three codes mean the search gave up on a limit, not that the pattern was
        // malformed.
        case PCRE2_ERROR_MATCHLIMIT:
        case PCRE2_ERROR_DEPTHLIMIT:
        case PCRE2_ERROR_HEAPLIMIT:
            return "匹配时回溯太多，超过了限制";
        // The one second in this wording matches the matcher's kSearchTime of 1000 ms.
        case PCRE2_ERROR_CALLOUT:  // the matcher's own deadline
            return "匹配超过了一秒";
        // Returning nullptr sends PatternErrorText to the general wording.
        default:
            return nullptr;
    }
}

}  // namespace

std::string PatternErrorText(int code, std::string_view engineWords) {
    // Only the fixed wording is converted. The engine's words are added as they are, since PCRE2
    // writes its messages in ASCII, whose bytes are the same in GBK.
    if (const char* words = WordsFor(code)) return Gbk(words);
    return Gbk("写法有误（") + std::string(engineWords) + Gbk("）");
}

}  // namespace lorvane
