/*
 * Turns lorvane-cli's command line into CliOptions and builds its help from the same option table.
 * Each kOptions entry becomes a getopt_long long option, and a short letter when its key is a
 * character; CliUsage lays out every entry as an aligned left column with wrapped help. After
 * getopt the combinations of options and operands are checked in a fixed order, and each failure
 * prints a message and returns kExitUsage through UsageError. ReadAddressFile and
 * CheckRuleFileGiven make their checks later, when the main program calls them.
 */
#include "app/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/cli_terminal.h"
#include "core/files/file_io.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// The options: adding one is an entry here and a case in ParseOptions. Options without a short
// letter have keys above the characters.
enum OptionKey : int {
    // Keys start at 256, above every byte value, so they never clash with the short letters ('j',
    // 'q', 'v', 'h') that getopt_long returns as their character codes. HasShortLetter depends on
    // this bound.
    kRulesKey = 256,
    kRuleKey,
    kNoMergeKey,
    kMergePartialKey,
    kEpubKey,
    kUpdateKey,
    kUpdateAllKey,
    kCheckKey,
    kFromKey,
    kImportRulesKey,
    kReplaceKey,
    kExportRulesKey,
    kNewRuleKey,
    kPerSiteKey,
    kStallPauseKey,
    kMaxTimeKey,
    kWorkDirKey,
    kVersionKey
};

// One option as getopt_long and the help both see it.
struct CliOption {
    const char* name;
    int key;            // the short letter, or a key of its own
    const char* value;  // the value's name in the help, nullptr for an option without one
    const char* help;
};

// The order here is the order of the help's lines. Each key must be unique, since the parse loop
// tells options apart only by key.
constexpr CliOption kOptions[] = {
    {"rules", kRulesKey, "FILE", "read the rules from FILE, not 下载配置.xml in the work folder"},
    {"rule", kRuleKey, "NAME",
     "use the rule named NAME whatever the address's site; with --new-rule, the new rule's name"},
    {"no-merge", kNoMergeKey, nullptr, "download the chapters but do not write the whole book"},
    {"merge-partial", kMergePartialKey, nullptr,
     "write the book from the saved chapters even when some failed"},
    {"epub", kEpubKey, nullptr, "also write the book as \"TITLE(AUTHOR).epub\" for e-readers"},
    {"update", kUpdateKey, nullptr,
     "bring a book downloaded before up to date and say how many chapters were new"},
    {"update-all", kUpdateAllKey, nullptr,
     "bring every book of the work folder up to date, one after the other"},
    {"check", kCheckKey, nullptr,
     "with --update-all, only say how many new chapters each book has; download nothing"},
    {"from", kFromKey, "FILE", "download the books whose addresses FILE lists, one a line"},
    {"import-rules", kImportRulesKey, "FILE",
     "add the rules of the rule file FILE for sites that have no rule yet, and say what became of "
     "each rule"},
    {"replace", kReplaceKey, nullptr,
     "with --import-rules, also put FILE's rules in place of different ones for the same site "
     "(which keep their names and places)"},
    {"export-rules", kExportRulesKey, "FILE",
     "write the rules NAME... (all when none is named) to FILE, a new rule file"},
    {"new-rule", kNewRuleKey, nullptr,
     "make a rule for the address's site from its pages, try it, and add it to the rule file "
     "(in place of the site's rule when it has one); downloads nothing"},
    {"jobs", 'j', "N", "download at most N chapters at once (default and most 20)"},
    {"per-site", kPerSiteKey, "N",
     "send the site at most N requests at once (default: as many as --jobs); fewer while it "
     "refuses"},
    {"stall-pause", kStallPauseKey, "SECONDS",
     "after ten chapters fail in a row, wait SECONDS before trying again (default 30); each pause "
     "doubles, and the run gives up before they pass 20 times SECONDS"},
    {"max-time", kMaxTimeKey, "SECONDS",
     "give up a page after SECONDS (default 100; a page sending nothing for a minute earlier)"},
    {"workdir", kWorkDirKey, "DIR", "work in DIR (made when missing)"},
    {"quiet", 'q', nullptr, "print nothing but errors"},
    {"verbose", 'v', nullptr, "print every page fetched and what the run does"},
    {"help", 'h', nullptr, "show this help and exit"},
    {"version", kVersionKey, nullptr, "show the version and exit"},
};

// Lines of at most kHelpColumns columns, for an 80-column terminal.
constexpr size_t kHelpColumns = 79;

// These lines are already within 80 columns; only the options' help texts are wrapped.
constexpr const char* kUsageHead =
    "Usage: lorvane-cli [OPTION]... ADDRESS...\n"
    "  or:  lorvane-cli [OPTION]... --from=FILE [ADDRESS]...\n"
    "  or:  lorvane-cli [OPTION]... --update-all [--check]\n"
    "  or:  lorvane-cli [OPTION]... --import-rules=FILE [--replace]\n"
    "  or:  lorvane-cli [OPTION]... --export-rules=FILE [NAME]...\n"
    "  or:  lorvane-cli [OPTION]... --new-rule ADDRESS\n"
    "Download the book whose chapter list is at ADDRESS into the work folder: one\n"
    "folder named after the book with a text file per chapter, then the whole book\n"
    "as \"TITLE(AUTHOR).txt\". The download rule is found by the address's site in\n"
    "the rule file (the default rule file \"下载配置.xml\" is written when missing).\n"
    "Several books are downloaded one after the other.\n"
    "Running the same command again downloads only the chapters not saved yet; when\n"
    "the site has added chapters, only those are downloaded. --update-all does that\n"
    "for every book of the work folder.\n"
    "Rules pass between readers as rule files: --export-rules writes some of yours\n"
    "to a file, and --import-rules adds a file's rules to yours.\n"
    "A site without a rule gets one with --new-rule: it is made from the book's\n"
    "chapter-list page and three of its chapter pages, and tried on them first.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "The work folder is the current folder, or ~/Lorvane when that is the home\n"
    "folder, \"/\" or a folder you cannot write to; --workdir names another.\n"
    "\n"
    "Exit status:\n"
    "  0  the book was written (with --no-merge: every chapter is saved), the\n"
    "     rules were imported or exported, or the new rule was added; of several\n"
    "     books, every one\n"
    "  1  chapters failed, the run was stopped (saved chapters stay; run again), or\n"
    "     the book folder could not be put in order (the message says why); of\n"
    "     several books, one is not whole or its list could not be fetched\n"
    "  2  usage error, or an address that is not a web address\n"
    "  3  the rule file, or the file to import, cannot be read\n"
    "  4  no rule for the address's site, or none of the name given\n"
    "  5  the chapter-list page could not be fetched, was too large, or gave no book\n"
    "     or no chapters\n"
    "  6  the imported or exported rules, or the new rule, could not be written\n"
    "     (nothing changed)\n"
    "  7  --new-rule made no rule that passed its trial (the reason is given, and\n"
    "     the rule file is unchanged)\n"
    "When ten chapters in a row fail, the site may be refusing for a while: the run\n"
    "waits 30 s, then 1, 2 and 4 minutes (see --stall-pause), trying again after\n"
    "each pause, and then gives up with status 1.\n"
    "A first Ctrl-C (or SIGTERM) stops the run within a second and keeps what was\n"
    "saved; a second one ends the program at once.\n";

// The columns a text takes on a terminal: the help's Chinese characters take two.
size_t Columns(std::string_view utf8) {
    // Counts only lead bytes and skips continuation bytes (10xxxxxx). A lead of three or four
    // bytes counts two columns: "下载配置.xml" is 16 bytes but 12 columns.
    size_t columns = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) columns += byte >= 0xE0 ? 2 : 1;
    }
    return columns;
}

// The text in lines of at most `width` columns, broken between words.
std::vector<std::string> WrapWords(std::string_view text, size_t width) {
    // The list starts with one empty line, so the first word always goes into it. A word wider
    // than `width` gets a line to itself and is never broken.
    std::vector<std::string> lines(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        std::string& line = lines.back();
        // With width 50 and a line of 46 columns, a 4-column word needs 46 + 1 + 4 = 51 columns
        // and starts a new line.
        if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
            lines.emplace_back(word);
        } else {
            line += (line.empty() ? "" : " ") + std::string(word);
        }
        // Steps past the space; after the last word end equals the size, so start passes it and
        // the loop ends.
        start = end + 1;
    }
    return lines;
}

bool HasShortLetter(const CliOption& option) {
    // Keys below kRulesKey are the characters of short letters.
    return option.key < kRulesKey;
}

// Follows the message of a usage error.
int TryHelp() {
    std::fputs("Try 'lorvane-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// Takes only a whole decimal number of at least 1. An empty text, trailing characters ("3s"),
// zero, negatives and values beyond long all give nothing. strtol does skip leading whitespace and
// take a sign, so " 5" and "+5" pass.
std::optional<long> ParsePositive(const char* text) {
    char* end = nullptr;
    // strtol sets errno only on overflow, so a value left over from an earlier call must be
    // cleared first.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 1 || errno == ERANGE) return std::nullopt;
    return value;
}

// The value of the option being parsed, a whole number of at least 1; nothing after the usage
// error is printed. `what` names the number in the message ("a number", "a number of seconds").
std::optional<long> PositiveValue(const char* option, const char* what) {
    // Reads getopt's optarg, so it is only meaningful inside the parse loop, for the option just
    // returned.
    const std::optional<long> value = ParsePositive(optarg);
    if (!value) {
        UsageError(std::string("--") + option + " needs " + what + " of at least 1, not '" +
                   optarg + "'");
    }
    return value;
}

// --import-rules and --export-rules: no address, and rule names only to export.
std::optional<int> CheckRuleSharing(CliOptions& options, const std::vector<std::string>& operands) {
    // The checks run in this order, so a command with several faults is told only of the first.
    if (options.importRules && options.exportRules) {
        return UsageError("--import-rules and --export-rules cannot be given together");
    }
    if (options.replaceRules && !options.importRules) {
        return UsageError("--replace goes with --import-rules");
    }
    if (options.importRules && !operands.empty()) {
        return UsageError("--import-rules takes no address or rule name, but was given '" +
                          operands.front() + "'");
    }
    // For an export the operands are the rule names, and none means all. For an import they are
    // empty by now.
    options.exportNames = operands;
    return std::nullopt;
}

}  // namespace

// Two passes: the first builds each option's left column and finds the widest plus a two-space
// gap; the second pads every left column to that width and wraps the help into the columns left
// over. The widest left column, "      --stall-pause=SECONDS", has 27 characters, so width is 29
// and help lines get 79 - 29 = 50 columns.
std::string CliUsage() {
    std::vector<std::string> lefts;
    size_t width = 0;
    for (const CliOption& option : kOptions) {
        std::string left = HasShortLetter(option)
                               ? std::string("  -") + static_cast<char>(option.key) + ", --"
                               : std::string("      --");
        left += option.name;
        if (option.value != nullptr) left += std::string("=") + option.value;
        width = std::max(width, left.size() + 2);
        lefts.push_back(std::move(left));
    }
    std::string usage = kUsageHead;
    for (size_t i = 0; i < lefts.size(); ++i) {
        lefts[i].resize(width, ' ');
        for (const std::string& line : WrapWords(kOptions[i].help, kHelpColumns - width)) {
            usage += lefts[i] + line + "\n";
            // After an option's first help line its left column becomes blanks, so the following
            // lines line up under the help.
            lefts[i].assign(width, ' ');
        }
    }
    return usage + kUsageTail;
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "lorvane-cli: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
    PrintError(message);
    return TryHelp();
}

// Only a regular file passes. A folder gets its own message, and anything else, including a path
// whose status cannot be read, is reported as not found.
std::optional<int> CheckRuleFileGiven(const CliOptions& options) {
    if (!options.rulesFile) return std::nullopt;
    std::error_code error;
    const std::filesystem::file_type type =
        std::filesystem::status(*options.rulesFile, error).type();
    if (type == std::filesystem::file_type::directory) {
        return UsageError("rule file '" + *options.rulesFile + "' is a folder, not a rule file");
    }
    if (type != std::filesystem::file_type::regular) {
        return UsageError("rule file '" + *options.rulesFile + "' not found");
    }
    return std::nullopt;
}

// Appends to the addresses already taken from the command line. The first line that is not a web
// address ends the read with a usage error.
std::optional<int> ReadAddressFile(CliOptions& options) {
    const std::optional<std::string> text = ReadWholeFile(*options.fromFile);
    if (!text) return UsageError("cannot read the address file " + Quoted(*options.fromFile));
    std::istringstream lines(*text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Spaces, tabs and CR are trimmed at both ends, so files with CR LF lines read the same.
        // The line number counts every line from 1, skipped ones too.
        const size_t first = line.find_first_not_of(" \t\r");
        const std::string address =
            first == std::string::npos
                ? std::string()
                : line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        // Blank lines and lines starting with '#' are skipped.
        if (address.empty() || address.front() == '#') continue;
        if (!IsWebAddress(address)) {
            return UsageError(Quoted(*options.fromFile) + " line " + std::to_string(number) +
                              ": '" + ForTerminal(address) +
                              "' is not a web address (http:// or https://)");
        }
        options.addresses.push_back(address);
    }
    // Addresses given on the command line count too, so this fails only when neither source gave
    // one.
    if (options.addresses.empty()) {
        return UsageError("the address file " + Quoted(*options.fromFile) + " lists no address");
    }
    return std::nullopt;
}

std::optional<int> ParseCliOptions(int argc, char** argv, CliOptions& options) {
    // getopt_long needs its long-option table to end with an all-zero entry, which is added after
    // the loop.
    std::vector<option> longOptions;
    std::string shortOptions;
    for (const CliOption& entry : kOptions) {
        const int hasValue = entry.value != nullptr ? required_argument : no_argument;
        // With a null flag pointer getopt_long returns the key itself, which the switch below
        // tests.
        longOptions.push_back({entry.name, hasValue, nullptr, entry.key});
        if (HasShortLetter(entry)) {
            shortOptions += static_cast<char>(entry.key);
            // A ':' after a letter tells getopt that it takes a value, as in "j:qvh".
            if (hasValue == required_argument) shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // getopt's messages start with argv[0]: the program's name, whatever path started it.
    static char programName[] = "lorvane-cli";
    // Static, so the name outlives this call for any later getopt message.
    argv[0] = programName;

    int key = 0;
    while ((key = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) !=
           -1) {
        switch (key) {
            case kRulesKey:
                options.rulesFile = optarg;
                break;
            case kRuleKey:
                options.ruleName = optarg;
                break;
            case kNoMergeKey:
                options.merge = false;
                break;
            case kMergePartialKey:
                options.mergePartial = true;
                break;
            case kEpubKey:
                options.epub = true;
                break;
            case kUpdateKey:
                options.update = true;
                break;
            case kUpdateAllKey:
                options.updateAll = true;
                break;
            case kCheckKey:
                options.checkOnly = true;
                break;
            case kFromKey:
                options.fromFile = optarg;
                break;
            case kImportRulesKey:
                options.importRules = optarg;
                break;
            case kReplaceKey:
                options.replaceRules = true;
                break;
            case kExportRulesKey:
                options.exportRules = optarg;
                break;
            case kNewRuleKey:
                options.newRule = true;
                break;
            case kPerSiteKey: {
                const std::optional<long> perSite = PositiveValue("per-site", "a number");
                if (!perSite) return kExitUsage;
                // Values above kMaxJobs are lowered to kMaxJobs without notice, unlike --jobs.
                options.perSite = static_cast<int>(std::min<long>(*perSite, kMaxJobs));
                break;
            }
            case 'j': {
                const std::optional<long> jobs = PositiveValue("jobs", "a number");
                if (!jobs) return kExitUsage;
                options.jobs = static_cast<int>(std::min<long>(*jobs, kMaxJobs));
                // Records the lowering, so that Run can say the most was used.
                options.jobsClamped = *jobs > kMaxJobs;
                break;
            }
            case kStallPauseKey: {
                const std::optional<long> seconds =
                    PositiveValue("stall-pause", "a number of seconds");
                if (!seconds) return kExitUsage;
                options.stallPauseSeconds = *seconds;
                break;
            }
            case kMaxTimeKey: {
                // Stored as given, after the check that it is at least 1.
                options.maxTimeSeconds = PositiveValue("max-time", "a number of seconds");
                if (!options.maxTimeSeconds) return kExitUsage;
                break;
            }
            case kWorkDirKey:
                options.workDir = optarg;
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'h':
                options.help = true;
                break;
            case kVersionKey:
                options.version = true;
                break;
            // getopt_long has already printed its own message, so only the hint follows.
            default:  // getopt has named an unknown option or a missing value
                return TryHelp();
        }
    }
    // --help and --version skip the checks of combinations below, though unknown options and bad
    // values have already failed.
    if (options.help || options.version) return std::nullopt;
    if (options.newRule && (options.importRules || options.exportRules)) {
        return UsageError("--new-rule cannot be given with --import-rules or --export-rules");
    }
    if (options.importRules || options.exportRules) {
        // Rule sharing returns here, so the checks below, such as the need for an address, do not
        // apply to it.
        return CheckRuleSharing(options, std::vector<std::string>(argv + optind, argv + argc));
    }
    if (options.replaceRules) return UsageError("--replace goes with --import-rules");
    if (options.checkOnly && !options.updateAll) {
        return UsageError("--check goes with --update-all");
    }
    if (options.updateAll) {
        // --update-all takes its books from the work folder, so operands, --from and --new-rule
        // are refused.
        if (optind < argc || options.fromFile || options.newRule) {
            return UsageError(
                "--update-all takes no address: it updates the books of the work "
                "folder");
        }
        if (!options.ruleName.empty()) {
            return UsageError(
                "--rule does not go with --update-all: each book has its site's rule");
        }
        return std::nullopt;
    }
    if (options.newRule) {
        if (optind == argc) return UsageError("--new-rule needs a book's chapter-list address");
        // Neither more than one operand nor an address file is accepted, since only the first
        // address would be used.
        if (argc - optind > 1 || options.fromFile) {
            return UsageError("--new-rule takes one chapter-list address");
        }
    }
    // With --from the addresses come later from ReadAddressFile, so no operand is needed here.
    if (optind == argc && !options.fromFile) return UsageError("no chapter-list address given");
    // Each operand is checked as it is added; the first that is not a web address ends the parse.
    for (int operand = optind; operand < argc; ++operand) {
        options.addresses.emplace_back(argv[operand]);
        if (!IsWebAddress(options.addresses.back())) {
            return UsageError("'" + options.addresses.back() +
                              "' is not a web address (http:// or https://)");
        }
    }
    return std::nullopt;
}

}  // namespace lorvane
