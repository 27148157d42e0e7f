/*
 * Loads the user's rule file, keeps under its root only the rule elements at the chosen positions,
 * and writes that document to the target, either replacing the target atomically or creating it
 * only when it is absent. Nothing reaches the target unless the rule file parses and every
 * position is in range.
 */
#include "core/rules/rule_export.h"

#include "core/files/file_io.h"
#include "core/rules/rule_file_document.h"

namespace lorvane {

ExportResult ExportRules(const std::vector<int>& positions, const std::filesystem::path& target,
                         ExistingTarget existing, const std::filesystem::path& ruleFile) {
    std::optional<RuleDocument> document = LoadRuleDocument(ruleFile);
    std::vector<RuleElement>* elements = document ? RuleElements(*document) : nullptr;
    if (elements == nullptr) return ExportResult::kRuleFileUnreadable;
    // Flags rather than a list of picks: a duplicate position selects its rule once, and the rules
    // keep file order whatever order `positions` has. For example, {2, 0, 2} keeps rules 0 and 2,
    // in that order.
    std::vector<bool> picked(elements->size(), false);
    for (int position : positions) {
        // A single position out of range stops the export before anything is written.
        if (position < 0 || position >= static_cast<int>(elements->size())) {
            return ExportResult::kNoSuchRule;
        }
        picked[position] = true;
    }
    std::vector<RuleElement> kept;
    for (size_t i = 0; i < elements->size(); ++i) {
        if (picked[i]) kept.push_back(std::move((*elements)[i]));
    }
    *elements = std::move(kept);

    std::error_code error;
    // With an error code, `equivalent` gives false when it cannot compare, as for a target that
    // does not exist yet, so the export goes ahead.
    if (std::filesystem::equivalent(target, ruleFile, error)) {
        return ExportResult::kTargetIsRuleFile;
    }
    const std::string bytes = WriteRuleDocument(*document);
    if (existing == ExistingTarget::kReplace) {
        return WriteFileAtomically(target, bytes) ? ExportResult::kWritten
                                                  : ExportResult::kNotWritten;
    }
    if (WriteNewFile(target, bytes)) return ExportResult::kWritten;
    // WriteNewFile does not say why it failed; the target's existence tells an occupied target
    // apart from other failures.
    return std::filesystem::exists(target, error) ? ExportResult::kTargetExists
                                                  : ExportResult::kNotWritten;
}

}  // namespace lorvane
