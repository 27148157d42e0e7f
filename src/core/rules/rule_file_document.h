// The rule file as a document of rule elements: what the rule file's operations and the import and
// export of rules share. Internal to the rules library.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/rules/rule_document.h"
#include "core/rules/rule_file.h"

namespace lorvane {

// Nothing for a missing or unreadable file as for one that cannot be parsed: no change is ever
// written from it, so a broken file stays on disk for its owner to repair.
std::optional<RuleDocument> LoadRuleDocument(const std::filesystem::path& file);
// Atomically, and flushed to the disk: the rules are the user's own work.
bool SaveRuleDocument(const std::filesystem::path& file, const RuleDocument& document);

// The line (from 1) that holds the byte at `at`, for saying where reading broke off.
int LineOfByte(std::string_view text, size_t at);

// The rules, the children of the root "小说站点"; null when the first element has another name.
std::vector<RuleElement>* RuleElements(RuleDocument& document);

// The rule an element holds; a field whose attribute it lacks is empty.
DownloadRule RuleOfElement(const RuleElement& element);
// The element a new rule is stored as: all seven fields, in RuleField order.
RuleElement ElementOfRule(const DownloadRule& rule);
}  // namespace lorvane
