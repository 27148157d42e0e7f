// Rules passed on between readers: the rules of a rule file from elsewhere (exported by Lorvane or
// written by hand, in the rule file's format) are compared with the user's rule file, and the
// chosen ones are added to it or put in place of the user's rule for their site.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/rules/rule_file.h"

namespace lorvane {

// A file to import is read whole. No rule file comes near this: the twenty shipped rules take
// 8 KB.
inline constexpr std::uintmax_t kMaxImportFileBytes = 1 << 20;

// Why a file cannot be imported.
struct ImportFileProblem {
    enum Kind {
        kMissing,
        kUnreadable,   // a folder or device, or reading failed
        kTooLarge,     // more than kMaxImportFileBytes
        kNotText,      // holds zero bytes, which GBK text never does
        kBroken,       // not readable as the rule file's XML
        kUtf8,         // not readable, and UTF-8 text, where rule files are GBK
        kNotRuleFile,  // XML, but its root is not "小说站点" or its rules hold elements
        kNoRules,      // a rule file without rules
    } kind;
    int line = 0;  // kBroken: the line (from 1) where reading broke off
};

struct RulesToImport {
    std::vector<DownloadRule> rules;  // in file order
    std::optional<ImportFileProblem>
        problem;  // set, with no rules, when the file cannot be imported
};
RulesToImport ReadRulesToImport(const std::filesystem::path& file);

// How a rule stands beside the user's rules. It is compared with the user's first rule for its
// site (the rule the lookup takes; the site is SiteOfAddress of "网址"), and is the same when all
// seven fields are equal, whatever the names.
enum class RuleStanding { kNew, kSame, kDifferent };
struct RuleComparison {
    RuleStanding standing = RuleStanding::kNew;
    int ownPosition = -1;  // 0-based position of the user's rule for the site; -1 for a new rule
};
std::vector<RuleComparison> CompareRules(const std::vector<DownloadRule>& imported,
                                         const std::vector<DownloadRule>& own);

// The rules taken unless the user chooses otherwise: the new ones, and with `replaceDifferent`
// the different ones too.
std::vector<bool> DefaultChoice(const std::vector<RuleComparison>& comparisons,
                                bool replaceDifferent);

enum class ImportAction {
    kAdded,             // appended, under "NAME(2)" (or the next number free) when NAME was taken
    kReplaced,          // put in place of the user's rule for its site, keeping that rule's name
    kSkippedSame,       // the user has it already
    kSkippedDifferent,  // the user's rule for its site differs, and replacing it was not chosen
    kSkippedNew,        // new, and not chosen
};
struct ImportedRule {
    ImportAction action = ImportAction::kSkippedNew;
    // The name in the user's file: its own or a renamed one when added, the user's rule's when
    // replaced or skipped as the same or different; its own when skipped as new.
    std::string name;
};
struct ImportReport {
    enum Status { kDone, kRuleFileUnreadable, kNotWritten } status = kDone;
    std::vector<ImportedRule> rules;  // one per imported rule, in their order, when kDone
};

// Compares the rules with the rule file as it is now, and takes the chosen ones (`chosen[i]` for
// `imported[i]`; a rule the user has already is never taken): a new rule is appended, in the
// imported order, each as the rule window's "增加" adds it (all seven fields); a different one
// takes the place and the name of the user's rule for its site. When several chosen rules have
// that site, the first replaces the user's rule and the others are appended. Everything is
// written in one atomic write, none when nothing changes; a failed write changes nothing.
ImportReport ImportRules(const std::vector<DownloadRule>& imported, const std::vector<bool>& chosen,
                         const std::filesystem::path& ruleFile = DefaultRuleFilePath());

}  // namespace lorvane
