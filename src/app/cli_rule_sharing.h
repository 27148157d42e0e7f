// lorvane-cli --import-rules and --export-rules: rules passed between readers as rule files.
#pragma once

#include "app/cli_options.h"

namespace lorvane {

// Adds the new rules of the file named by --import-rules to the rule file (and, with --replace,
// puts them in place of different rules for the same site), prints a line per rule saying what
// became of it, and returns the exit status.
int ImportRuleFile(const CliOptions& options);

// Writes the rules named (all when none is) to the new file named by --export-rules, prints a line
// per rule, and returns the exit status. A name not found writes nothing.
int ExportRuleFile(const CliOptions& options);

}  // namespace lorvane
