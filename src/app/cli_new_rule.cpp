/*
 * Makes a download rule for a site from its own pages, adds it to the rule file and prints what
 * changed. MakeNewRule finds the rule file, asks ProposeRule for a rule from the chapter-list
 * address, and returns kExitNoProposal before the file is touched when no rule is offered. It then
 * compares the rule with those already in the file, so that a different rule for the same site has
 * its fields printed before ImportRules writes over them. Only after a successful write does it
 * print the outcome, the stored fields and PrintFindings' view of the book.
 */
#include "app/cli_new_rule.h"

#include <cstdio>
#include <filesystem>

#include "app/cli_rule_sharing.h"
#include "app/cli_terminal.h"
#include "core/propose/proposal_texts.h"
#include "core/propose/rule_proposal.h"
#include "core/rules/rule_import.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Lines of the first chapter shown.
constexpr int kOpeningLines = 4;

// Prints each of the kRuleFieldCount fields as name and value, both turned from GBK into terminal
// text. It serves both the old rule shown before replacement and the rule just stored.
void PrintFields(const DownloadRule& rule) {
    for (int k = 0; k < kRuleFieldCount; ++k) {
        std::printf("  %s: %s\n", GbkForTerminal(RuleFieldName(RuleField(k))).c_str(),
                    GbkForTerminal(rule.fields[k]).c_str());
    }
}

// What the rule finds: the book, its first and last chapters and how the first one opens.
void PrintFindings(const RuleProposal& proposal) {
    std::printf("Book: %s by %s, %zu chapters\n", GbkForTerminal(proposal.title).c_str(),
                GbkForTerminal(proposal.author).c_str(), proposal.rows.size());
    // With a one-chapter list, front() and back() are the same row, so both lines name the same
    // chapter.
    std::printf("First chapter: %s\nLast chapter: %s\nThe first chapter opens:\n",
                GbkForTerminal(proposal.rows.front().title).c_str(),
                GbkForTerminal(proposal.rows.back().title).c_str());
    int shown = 0;
    // Lines end in CR LF where the page had a line break tag, and in LF alone where its source did.
    for (std::string line : SplitText(proposal.firstChapterText, "\n")) {
        // Drops the CR of a CR LF line, so that no carriage return reaches the terminal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines of blanks alone are skipped and do not count toward kOpeningLines.
        if (TrimBlanks(line).empty()) continue;
        std::printf("  %s\n", GbkForTerminal(line).c_str());
        // The count rises with each line printed, so at most kOpeningLines non-blank lines are
        // shown.
        if (++shown == kOpeningLines) break;
    }
}

std::string OutcomeText(ImportAction action, const std::string& name) {
    const std::string quoted = "'" + GbkForTerminal(name) + "'";
    switch (action) {
        case ImportAction::kAdded:
            return "Added the rule " + quoted + ":";
        case ImportAction::kReplaced:
            return "Put the new fields in the rule " + quoted + ":";
        // Any action other than added or replaced is shown as the file already holding these
        // fields.
        default:
            return "The rule " + quoted + " has these fields already:";
    }
}

}  // namespace

int MakeNewRule(const CliOptions& options, const std::atomic<bool>& stop) {
    std::filesystem::path ruleFile;
    // On failure PrepareRuleFile gives the exit status to end with; otherwise it fills ruleFile.
    if (std::optional<int> status = PrepareRuleFile(options, ruleFile)) return *status;
    ProposalRequest request;
    // Only the first address is used; ParseCliOptions lets --new-rule through with exactly one.
    request.listAddress = Utf8ToGbk(options.addresses.front());
    request.stop = &stop;
    const RuleProposal proposal = ProposeRule(request);
    if (!proposal.Offered()) {
        PrintError(GbkForTerminal(ProposalFailureTextEnglish(proposal.problem)) +
                   "; the rule file is unchanged");
        return kExitNoProposal;
    }
    DownloadRule rule = proposal.rule;
    // A --rule name becomes the new rule's name, turned into GBK like the rule's other texts.
    if (!options.ruleName.empty()) rule.name = Utf8ToGbk(options.ruleName);

    // Nothing is lost: the fields the site's rule had are shown before they are replaced.
    const std::vector<DownloadRule> own =
        ReadAllRules(ruleFile).value_or(std::vector<DownloadRule>{});
    // One rule in gives one comparison; ownPosition is used only when the standing is kDifferent.
    const RuleComparison comparison = CompareRules({rule}, own).front();
    if (comparison.standing == RuleStanding::kDifferent && !options.quiet) {
        const DownloadRule& old = own[comparison.ownPosition];
        std::printf("The site's rule '%s' had these fields:\n", GbkForTerminal(old.name).c_str());
        PrintFields(old);
    }
    // A write that fails leaves nothing to report, so the outcome is printed only after kDone.
    const ImportReport report = ImportRules({rule}, {true}, ruleFile);
    if (report.status != ImportReport::kDone) {
        PrintError("the rule file " + Quoted(ruleFile) +
                   " could not be written; no rule was added");
        return kExitNotWritten;
    }
    if (!options.quiet) {
        const ImportedRule& outcome = report.rules.front();
        std::printf("%s\n", OutcomeText(outcome.action, outcome.name).c_str());
        // The printed fields carry the name the import reports for the stored rule, so that they
        // match the file.
        rule.name = outcome.name;
        PrintFields(rule);
        PrintFindings(proposal);
    }
    return kExitDone;
}

}  // namespace lorvane
