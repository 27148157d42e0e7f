/*
 * Reads a rule file from elsewhere into rules, or into the reason it cannot be imported; compares
 * those rules by site with the user's rules; proposes a default choice; and applies the chosen
 * rules to the user's rule file. The calls run ReadRulesToImport, CompareRules, DefaultChoice,
 * ImportRules. ImportRules compares again with the file as it is at that moment, so it does not
 * depend on positions from an earlier comparison. The only state the steps share is the rule file
 * on disk.
 */
#include "core/rules/rule_import.h"

#include <algorithm>
#include <set>

#include "core/files/file_io.h"
#include "core/rules/rule_file_document.h"
#include "core/web/address.h"
#include "core/web/body_decoding.h"

namespace lorvane {
namespace {

// A result that holds a problem and no rules.
RulesToImport Problem(ImportFileProblem::Kind kind, int line = 0) {
    return {{}, ImportFileProblem{kind, line}};
}

// The file's bytes into `bytes`, or why they cannot be read. A device or a named pipe is never
// opened: reading one could go on for ever.
std::optional<ImportFileProblem::Kind> ReadFileToImport(const std::filesystem::path& file,
                                                        std::string& bytes) {
    std::error_code error;
    // `status` follows links, and a failing status reads as not existing, so it is reported as
    // missing.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return ImportFileProblem::kMissing;
    if (!std::filesystem::is_regular_file(status)) return ImportFileProblem::kUnreadable;
    // The size is checked before reading, so an oversized file is never read whole.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return ImportFileProblem::kUnreadable;
    if (size > kMaxImportFileBytes) return ImportFileProblem::kTooLarge;
    std::optional<std::string> read = ReadWholeFile(file);
    if (!read) return ImportFileProblem::kUnreadable;
    // It may have grown since its size was taken.
    if (read->size() > kMaxImportFileBytes) return ImportFileProblem::kTooLarge;
    bytes = std::move(*read);
    return std::nullopt;
}

bool HoldsElements(const RuleElement& rule) {
    return !rule.children.empty();
}

// "NAME", else "NAME(2)", "NAME(3)"... whichever is not in `taken`.
std::string FreeName(const std::string& name, const std::set<std::string>& taken) {
    std::string free = name;
    // With name "A" and taken {"A", "A(2)"}, the loop tries "A(2)" and stops at "A(3)".
    for (int number = 2; taken.count(free) != 0; ++number) {
        free = name + "(" + std::to_string(number) + ")";
    }
    return free;
}

ImportAction SkipAction(RuleStanding standing) {
    switch (standing) {
        case RuleStanding::kSame:
            return ImportAction::kSkippedSame;
        case RuleStanding::kDifferent:
            return ImportAction::kSkippedDifferent;
        case RuleStanding::kNew:
            break;
    }
    return ImportAction::kSkippedNew;
}

}  // namespace

RulesToImport ReadRulesToImport(const std::filesystem::path& file) {
    std::string bytes;
    if (const auto unread = ReadFileToImport(file, bytes)) return Problem(*unread);
    // The parser stops at the first zero byte, so without this check anything after it would be
    // dropped silently.
    if (bytes.find('\0') != std::string::npos) return Problem(ImportFileProblem::kNotText);
    size_t brokenAt = 0;
    std::optional<RuleDocument> document = ParseRuleDocument(bytes, &brokenAt);
    // A file is called UTF-8 only when it also fails to parse.
    if (!document && IsUtf8(bytes)) return Problem(ImportFileProblem::kUtf8);
    if (!document) return Problem(ImportFileProblem::kBroken, LineOfByte(bytes, brokenAt));
    const std::vector<RuleElement>* elements = RuleElements(*document);
    // A root with another name, or any rule that holds child elements, makes the file count as not
    // a rule file. Attributes are not checked: a rule that lacks some reads them as empty.
    if (elements == nullptr || std::any_of(elements->begin(), elements->end(), HoldsElements)) {
        return Problem(ImportFileProblem::kNotRuleFile);
    }
    if (elements->empty()) return Problem(ImportFileProblem::kNoRules);
    RulesToImport found;
    for (const RuleElement& element : *elements) found.rules.push_back(RuleOfElement(element));
    return found;
}

std::vector<RuleComparison> CompareRules(const std::vector<DownloadRule>& imported,
                                         const std::vector<DownloadRule>& own) {
    std::vector<std::string> ownSites;
    for (const DownloadRule& rule : own) {
        ownSites.push_back(SiteOfAddress(rule.Field(RuleField::kAddress)));
    }
    std::vector<RuleComparison> comparisons;
    for (const DownloadRule& rule : imported) {
        // `find` gives the user's first rule for the site. Names play no part: rules "X" and "Y"
        // with equal fields compare as the same.
        const auto match = std::find(ownSites.begin(), ownSites.end(),
                                     SiteOfAddress(rule.Field(RuleField::kAddress)));
        RuleComparison comparison;
        if (match != ownSites.end()) {
            comparison.ownPosition = static_cast<int>(match - ownSites.begin());
            comparison.standing = own[comparison.ownPosition].fields == rule.fields
                                      ? RuleStanding::kSame
                                      : RuleStanding::kDifferent;
        }
        comparisons.push_back(comparison);
    }
    return comparisons;
}

std::vector<bool> DefaultChoice(const std::vector<RuleComparison>& comparisons,
                                bool replaceDifferent) {
    std::vector<bool> chosen;
    for (const RuleComparison& comparison : comparisons) {
        // A rule the user already has is never chosen by default.
        chosen.push_back(comparison.standing == RuleStanding::kNew ||
                         (replaceDifferent && comparison.standing == RuleStanding::kDifferent));
    }
    return chosen;
}

ImportReport ImportRules(const std::vector<DownloadRule>& imported, const std::vector<bool>& chosen,
                         const std::filesystem::path& ruleFile) {
    ImportReport report;
    // The file is read again here, so the comparison below reflects its current contents.
    std::optional<RuleDocument> document = LoadRuleDocument(ruleFile);
    std::vector<RuleElement>* elements = document ? RuleElements(*document) : nullptr;
    if (elements == nullptr) {
        report.status = ImportReport::kRuleFileUnreadable;
        return report;
    }
    std::vector<DownloadRule> own;
    std::set<std::string> names;
    // The set starts with every name in the file, and each added name joins it, so importing "A"
    // twice beside an existing "A" gives "A(2)" and "A(3)".
    for (const RuleElement& element : *elements) {
        own.push_back(RuleOfElement(element));
        names.insert(element.name);
    }
    const std::vector<RuleComparison> comparisons = CompareRules(imported, own);
    std::vector<bool> replaced(own.size(), false);
    bool changed = false;
    for (size_t i = 0; i < imported.size(); ++i) {
        const RuleComparison& comparison = comparisons[i];
        // A `chosen` shorter than `imported` leaves the remaining rules unchosen.
        const bool taken =
            i < chosen.size() && chosen[i] && comparison.standing != RuleStanding::kSame;
        ImportedRule outcome{
            SkipAction(comparison.standing),
            comparison.ownPosition < 0 ? imported[i].name : own[comparison.ownPosition].name};
        // `replaced` lets only the first chosen rule for a site replace the user's rule; a second
        // one for that site falls to the branch below and is appended.
        if (taken && comparison.standing == RuleStanding::kDifferent &&
            !replaced[comparison.ownPosition]) {
            replaced[comparison.ownPosition] = true;
            DownloadRule replacement = imported[i];
            replacement.name = outcome.name;
            (*elements)[comparison.ownPosition] = ElementOfRule(replacement);
            outcome.action = ImportAction::kReplaced;
        } else if (taken) {
            DownloadRule added = imported[i];
            added.name = FreeName(added.name, names);
            names.insert(added.name);
            elements->push_back(ElementOfRule(added));
            // The outcome carries the name the rule was given, which may have been renamed.
            outcome = {ImportAction::kAdded, added.name};
        }
        changed = changed || taken;
        report.rules.push_back(std::move(outcome));
    }
    // Nothing is written when no rule was taken; a failed write drops the per-rule outcomes, since
    // none of them took effect.
    if (changed && !SaveRuleDocument(ruleFile, *document)) {
        report = {ImportReport::kNotWritten, {}};
    }
    return report;
}

}  // namespace lorvane
