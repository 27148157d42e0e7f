// lorvane-cli --import-rules and --export-rules: rules passed between readers as rule files.
#pragma once

#include <filesystem>
#include <optional>

#include "app/cli_options.h"

namespace lorvane {

// The rule file the command works on, as a download reads it: 下载配置.xml is written with the
// default rules when missing, a file named with --rules must exist. Nothing when it can be read;
// otherwise the error is printed and its exit status returned.
std::optional<int> PrepareRuleFile(const CliOptions& options, std::filesystem::path& ruleFile);

// Adds the new rules of the file named by --import-rules to the rule file (and, with --replace,
// puts them in place of different rules for the same site), prints a line per rule saying what
// became of it, and returns the exit status.
int ImportRuleFile(const CliOptions& options);

// Writes the rules named (all when none is) to the new file named by --export-rules, prints a line
// per rule, and returns the exit status. A name not found writes nothing.
int ExportRuleFile(const CliOptions& options);

}  // namespace lorvane
