/*
 * Carries out the two rule-sharing commands: each first settles on the rule file through
 * PrepareRuleFile, then hands the work to the core import or export calls and turns their outcome
 * into messages and an exit status. Errors go to standard error through PrintError, while the
 * per-rule lines go to standard output and are left out with --quiet. Rule names are kept in GBK,
 * so names from the command line are converted to GBK before they are compared, and every name
 * printed goes through GbkForTerminal.
 */
#include "app/cli_rule_sharing.h"

#include <algorithm>
#include <cstdio>

#include "app/cli_report.h"
#include "app/cli_terminal.h"
#include "core/rules/rule_export.h"
#include "core/rules/rule_import.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// One message per kind of import problem, each starting with the quoted file; kBroken adds the
// line at which reading stopped.
std::string ImportProblemText(const std::filesystem::path& file, const ImportFileProblem& problem) {
    const std::string cannot = "cannot import " + Quoted(file) + ": ";
    switch (problem.kind) {
        case ImportFileProblem::kMissing:
            return cannot + "no such file";
        case ImportFileProblem::kUnreadable:
            return cannot + "it is not a file that can be read";
        case ImportFileProblem::kTooLarge:
            // Shifting right by 20 divides by 1048576 and rounds down, so a limit of 8388608 bytes
            // reads "8 MiB".
            return cannot + "it is larger than " + std::to_string(kMaxImportFileBytes >> 20) +
                   " MiB, which no rule file is";
        case ImportFileProblem::kNotText:
            return cannot + "it is not a text file (it holds zero bytes)";
        case ImportFileProblem::kBroken:
            return cannot +
                   "it is not a rule file, or a damaged one: it cannot be read past line " +
                   std::to_string(problem.line);
        case ImportFileProblem::kUtf8:
            return cannot + "it is UTF-8 text, but rule files are " + kRuleFileEncoding;
        case ImportFileProblem::kNotRuleFile:
            return cannot + "it is not a rule file (whose rules are empty elements under <" +
                   GbkToUtf8(Gbk("小说站点")) + ">)";
        case ImportFileProblem::kNoRules:
            return cannot + "it holds no rules";
    }
    // Reached only for a kind that none of the cases above names.
    return {};
}

// "'NAME' (site)", as a rule is named in the lines the commands print.
std::string RuleText(const std::string& name, const DownloadRule& rule) {
    // A rule whose address gives no site is shown as "(no site)" rather than with empty brackets.
    const std::string site = SiteOfAddress(rule.Field(RuleField::kAddress));
    return "'" + GbkForTerminal(name) + "' (" +
           (site.empty() ? std::string("no site") : GbkForTerminal(site)) + ")";
}

// What became of one imported rule; `outcome.name` is its name in the rule file.
std::string ImportLine(const DownloadRule& rule, const ImportedRule& outcome) {
    const std::string shared = RuleText(rule.name, rule);
    const std::string own = "'" + GbkForTerminal(outcome.name) + "'";
    // The rule keeps its shared name unless it met another name in the rule file: an added rule
    // whose name was taken, or a rule it replaced or matched under a different name. For example,
    // a shared rule 'A' added as 'A2' reads "added 'A' (site) as 'A2': the name was taken".
    const bool renamed = outcome.name != rule.name;
    switch (outcome.action) {
        case ImportAction::kAdded:
            return "added " + shared + (renamed ? " as " + own + ": the name was taken" : "");
        case ImportAction::kReplaced:
            return "replaced " + (renamed ? own + " with " : std::string()) + shared;
        case ImportAction::kSkippedSame:
            return "skipped " + shared + ": the same as " + own;
        case ImportAction::kSkippedDifferent:
            return "skipped " + shared + ": different from " + own +
                   "; --replace puts it in that rule's place";
        case ImportAction::kSkippedNew:
            // A new rule left out, and any action not named above, get the bare "skipped" line.
            break;
    }
    return "skipped " + shared;
}

// The positions of the rules named, or of all when none is; nothing, after the error, for a name
// the rule file does not hold (or a rule file without rules).
std::optional<std::vector<int>> NamedPositions(const CliOptions& options,
                                               const std::vector<std::string>& names,
                                               const std::filesystem::path& ruleFile) {
    std::vector<int> positions;
    for (const std::string& wanted : options.exportNames) {
        // std::find stops at the first match, so when the rule file holds two rules of one name
        // the first one is exported.
        const auto found = std::find(names.begin(), names.end(), Utf8ToGbk(wanted));
        if (found == names.end()) {
            PrintError("no rule named '" + ForTerminal(wanted) + "' in " + Quoted(ruleFile) +
                       "; nothing was written");
            return std::nullopt;
        }
        // A name given twice adds its position twice; ExportRuleFile removes the repeats before
        // printing.
        positions.push_back(static_cast<int>(found - names.begin()));
    }
    if (options.exportNames.empty()) {
        for (size_t i = 0; i < names.size(); ++i) positions.push_back(static_cast<int>(i));
    }
    // Empty only when no names were given and the rule file holds no rules.
    if (positions.empty()) {
        PrintError(Quoted(ruleFile) + " holds no rules to export");
        return std::nullopt;
    }
    return positions;
}

}  // namespace

std::optional<int> PrepareRuleFile(const CliOptions& options, std::filesystem::path& ruleFile) {
    // A status from CheckRuleFileGiven ends the command before the rule file is made or read.
    if (std::optional<int> status = CheckRuleFileGiven(options)) return status;
    ruleFile =
        options.rulesFile ? std::filesystem::path(*options.rulesFile) : DefaultRuleFilePath();
    // Made before it is checked, so a missing default file is written first and then checked like
    // any other.
    EnsureRuleFile(ruleFile);
    if (const std::optional<RuleFileProblem> problem = CheckRuleFile(ruleFile)) {
        PrintError(RuleFileProblemText(ruleFile, *problem));
        return kExitRuleFile;
    }
    return std::nullopt;
}

int ImportRuleFile(const CliOptions& options) {
    std::filesystem::path ruleFile;
    if (std::optional<int> status = PrepareRuleFile(options, ruleFile)) return *status;
    // The shared file is read and checked whole before ImportRules is called, so a problem with it
    // leaves the rule file as it was.
    const RulesToImport shared = ReadRulesToImport(*options.importRules);
    if (shared.problem) {
        PrintError(ImportProblemText(*options.importRules, *shared.problem));
        return kExitRuleFile;
    }
    const std::vector<RuleComparison> comparisons =
        CompareRules(shared.rules, ReadAllRules(ruleFile).value_or(std::vector<DownloadRule>{}));
    // DefaultChoice picks each rule's action from its comparison, with --replace passed in.
    const ImportReport report =
        ImportRules(shared.rules, DefaultChoice(comparisons, options.replaceRules), ruleFile);
    switch (report.status) {
        case ImportReport::kRuleFileUnreadable:
            PrintError("the rule file " + Quoted(ruleFile) + " holds no <" +
                       GbkToUtf8(Gbk("小说站点")) + "> to add rules to");
            return kExitRuleFile;
        case ImportReport::kNotWritten:
            PrintError("the rule file " + Quoted(ruleFile) +
                       " could not be written; nothing was imported");
            return kExitNotWritten;
        case ImportReport::kDone:
            break;
    }
    if (!options.quiet) {
        // report.rules is read in step with shared.rules: entry i is the outcome of rule i.
        for (size_t i = 0; i < shared.rules.size(); ++i) {
            std::printf("%s\n", ImportLine(shared.rules[i], report.rules[i]).c_str());
        }
    }
    return kExitDone;
}

int ExportRuleFile(const CliOptions& options) {
    std::filesystem::path ruleFile;
    if (std::optional<int> status = PrepareRuleFile(options, ruleFile)) return *status;
    // Read here for the names and for the printed lines; ExportRules is given the rule file and
    // the positions.
    const std::vector<DownloadRule> rules =
        ReadAllRules(ruleFile).value_or(std::vector<DownloadRule>{});
    std::vector<std::string> names;
    for (const DownloadRule& rule : rules) names.push_back(rule.name);
    const std::optional<std::vector<int>> positions = NamedPositions(options, names, ruleFile);
    if (!positions) return kExitNoRule;
    const std::filesystem::path& target = *options.exportRules;
    // Passed kKeep, an existing target comes back as kTargetExists and is reported below.
    switch (ExportRules(*positions, target, ExistingTarget::kKeep, ruleFile)) {
        case ExportResult::kWritten:
            break;
        case ExportResult::kTargetExists:
            PrintError(Quoted(target) + " exists already; name a new file");
            return kExitNotWritten;
        case ExportResult::kTargetIsRuleFile:
            PrintError(Quoted(target) + " is the rule file itself; name a new file");
            return kExitNotWritten;
        case ExportResult::kRuleFileUnreadable:
        case ExportResult::kNoSuchRule:
        case ExportResult::kNotWritten:
            PrintError(Quoted(target) + " could not be written");
            return kExitNotWritten;
    }
    if (!options.quiet) {
        // Sorted and made unique so that each rule is printed once, in rule-file order: names "B A
        // B" at positions 1, 0, 1 print position 0, then position 1.
        std::vector<int> sorted = *positions;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (const int position : sorted) {
            std::printf("exported %s\n", RuleText(rules[position].name, rules[position]).c_str());
        }
    }
    return kExitDone;
}

}  // namespace lorvane
