// What lorvane-cli says when a run is over, and the exit status that goes with it.
#pragma once

#include "app/cli_options.h"
#include "core/download/book_run.h"

namespace lorvane {

// What a rule file's encoding must be, and how to get there from UTF-8.
inline constexpr const char* kRuleFileEncoding =
    "GBK (GB18030): convert it, as with 'iconv -f UTF-8 -t GB18030'";

// Why the rule file gives no rules, as the error says it.
std::string RuleFileProblemText(const std::filesystem::path& ruleFile,
                                const RuleFileProblem& problem);

// Lists on standard error, a line each, the chapters that a run left unsaved by a failure: row,
// title, address and why its latest attempt failed.
void ListFailedChapters(const BookRunReport& report);

// Prints the end of the run (errors on standard error, the written book's name on standard
// output), with every chapter that failed and why, and returns the exit status.
int ReportRun(const CliOptions& options, const BookRunRequest& request,
              const BookRunReport& report);

}  // namespace lorvane
