// Chosen rules of the user's rule file written to a file of their own, to pass on to other readers
// (who import it). The file is a rule file: the user's root element with the chosen rules exactly
// as the rule file holds them, in its order and in the writer's layout, so that exporting every
// rule of a file in that layout (every file Lorvane has written) gives the file byte for byte.
#pragma once

#include <filesystem>
#include <vector>

#include "core/rules/rule_file.h"

namespace lorvane {

enum class ExportResult {
    kWritten,
    kRuleFileUnreadable,  // the user's rule file is missing or cannot be read
    kNoSuchRule,          // a position beyond the rules
    kTargetExists,        // with ExistingTarget::kKeep
    kTargetIsRuleFile,    // the target is the user's rule file itself
    kNotWritten,          // the write failed; no file was left behind
};

enum class ExistingTarget { kKeep, kReplace };

// Writes the rules at `positions` (0-based, in any order) to `target`, atomically. With kKeep an
// existing target is never written over.
ExportResult ExportRules(const std::vector<int>& positions, const std::filesystem::path& target,
                         ExistingTarget existing,
                         const std::filesystem::path& ruleFile = DefaultRuleFilePath());

}  // namespace lorvane
