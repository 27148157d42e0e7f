// The rule file: one XML element per download rule under the root "小说站点", the element's name
// the rule's name and its seven attributes the rule's fields. Every operation parses the whole
// file; every change writes the whole document back atomically and durably. A file that is missing
// or cannot be parsed reads as no rules, and no change is ever written from it.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lorvane {

// "下载配置.xml" (the file name is UTF-8 on disk; the content is GBK).
std::filesystem::path DefaultRuleFilePath();

// The fields in the order in which AddRule writes them.
enum class RuleField {
    kAddress,        // 网址
    kListPattern,    // 章节列表正则表达式
    kTitlePattern,   // 小说名正则表达式
    kAuthorPattern,  // 作者正则表达式
    kContentLeft,    // 章节内容左侧
    kContentRight,   // 章节内容右侧
    kPageCapture,    // 页面抓取: "真" or "假"
};
inline constexpr int kRuleFieldCount = 7;

// The attribute name of a field, in GBK.
const std::string& RuleFieldName(RuleField field);

struct DownloadRule {
    std::string name;
    std::array<std::string, kRuleFieldCount> fields;  // page capture as "真"/"假" text
    const std::string& Field(RuleField field) const { return fields[static_cast<int>(field)]; }
    std::string& Field(RuleField field) { return fields[static_cast<int>(field)]; }
    bool PageCapture() const;  // true exactly for "真"
};

// One change to a rule: a new name, or new values for some fields.
struct RuleChange {
    std::optional<std::string> name;
    std::array<std::optional<std::string>, kRuleFieldCount> fields;
};

enum class AddRuleResult { kAdded, kNameInUse, kNotWritten };

// The 20 rules that ship with the program, in the file's exact layout (GBK).
const std::string& DefaultRuleText();

// Why a rule file gives no rules.
struct RuleFileProblem {
    enum Kind {
        kMissing,
        kUnreadable,
        kBroken,
        kUtf8,  // not readable, and UTF-8 text: saved so by an editor, where rule files are GBK
    } kind;
    int line = 0;  // kBroken: the line (from 1) where reading broke off
};
// Nothing for a file that reads as a rule document.
std::optional<RuleFileProblem> CheckRuleFile(
    const std::filesystem::path& file = DefaultRuleFilePath());

// Writes DefaultRuleText when no file exists; an existing file is never replaced. Run at start: it
// also removes the temporary files that killed writers left in the file's folder.
void EnsureRuleFile(const std::filesystem::path& file = DefaultRuleFilePath());
std::vector<std::string> ListRuleNames(const std::filesystem::path& file = DefaultRuleFilePath());
// Every rule, in file order (a field whose attribute a rule lacks is empty); nothing for a missing
// or broken file.
std::optional<std::vector<DownloadRule>> ReadAllRules(
    const std::filesystem::path& file = DefaultRuleFilePath());
// The rule with the 1-based `ruleIndex`; empty texts (and no page capture) when there is none.
DownloadRule ReadRule(int ruleIndex, const std::filesystem::path& file = DefaultRuleFilePath());
// Applies the change and writes the document back; false when nothing could be written (a missing
// or broken file, or a failed write). Attributes the rule lacks are not created.
bool UpdateRule(int ruleIndex, const RuleChange& change,
                const std::filesystem::path& file = DefaultRuleFilePath());
// Appends a rule; refuses a name already in use, leaving the file unchanged.
AddRuleResult AddRule(const DownloadRule& rule,
                      const std::filesystem::path& file = DefaultRuleFilePath());
// True when a rule was removed and the file written.
bool DeleteRule(int ruleIndex, const std::filesystem::path& file = DefaultRuleFilePath());
// The site (SiteOfAddress of "网址") of every rule, in file order. `afterEachRule` lets a window
// process its events between rules.
std::vector<std::string> ListRuleSites(const std::filesystem::path& file = DefaultRuleFilePath(),
                                       const std::function<void()>& afterEachRule = {});
// 0-based position of the first rule whose site equals `site`, or -1.
int FindRuleForAddress(const std::string& site,
                       const std::filesystem::path& file = DefaultRuleFilePath(),
                       const std::function<void()>& afterEachRule = {});

}  // namespace lorvane
