#include "app/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/web/address.h"

namespace lorvane {
namespace {

// The options: adding one is an entry here and a case in ParseOptions. Options without a short
// letter have keys above the characters.
enum OptionKey : int {
    kRulesKey = 256,
    kRuleKey,
    kNoMergeKey,
    kMergePartialKey,
    kEpubKey,
    kUpdateKey,
    kPerSiteKey,
    kStallPauseKey,
    kMaxTimeKey,
    kWorkDirKey,
    kVersionKey
};

struct CliOption {
    const char* name;
    int key;            // the short letter, or a key of its own
    const char* value;  // the value's name in the help, nullptr for an option without one
    const char* help;
};

constexpr CliOption kOptions[] = {
    {"rules", kRulesKey, "FILE", "read the rules from FILE, not 下载配置.xml in the work folder"},
    {"rule", kRuleKey, "NAME", "use the rule named NAME whatever the address's site"},
    {"no-merge", kNoMergeKey, nullptr, "download the chapters but do not write the whole book"},
    {"merge-partial", kMergePartialKey, nullptr,
     "write the book from the saved chapters even when some failed"},
    {"epub", kEpubKey, nullptr, "also write the book as \"TITLE(AUTHOR).epub\" for e-readers"},
    {"update", kUpdateKey, nullptr,
     "bring a book downloaded before up to date and say how many chapters were new"},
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

constexpr const char* kUsageHead =
    "Usage: lorvane-cli [OPTION]... ADDRESS\n"
    "Download the book whose chapter list is at ADDRESS into the work folder: one folder named\n"
    "after the book with a text file per chapter, then the whole book as \"TITLE(AUTHOR).txt\".\n"
    "The download rule is found by the address's site in the rule file (the default rule file\n"
    "\"下载配置.xml\" is written when missing). Running the same command again downloads only the\n"
    "chapters not saved yet; when the site has added chapters, only those are downloaded.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "The work folder is the current folder, or ~/Lorvane when that is the home folder, \"/\" or a\n"
    "folder you cannot write to; --workdir names another.\n"
    "\n"
    "Exit status:\n"
    "  0  the book was written (with --no-merge: every chapter is saved)\n"
    "  1  chapters failed or the run was stopped (the saved chapters stay; run again)\n"
    "  2  usage error, or an address that is not a web address\n"
    "  3  the rule file cannot be read\n"
    "  4  no rule for the address's site, or none of the name given\n"
    "  5  the chapter-list page could not be fetched, or gave no book or no chapters\n"
    "When ten chapters in a row fail, the site may be refusing for a while: the run waits 30 s,\n"
    "then 1, 2 and 4 minutes (see --stall-pause), trying again after each pause, and then gives\n"
    "up with status 1.\n"
    "A first Ctrl-C (or SIGTERM) stops the run within a second and keeps what was saved; a second\n"
    "one ends the program at once.\n";

bool HasShortLetter(const CliOption& option) {
    return option.key < kRulesKey;
}

// Follows the message of a usage error.
int TryHelp() {
    std::fputs("Try 'lorvane-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

std::optional<long> ParsePositive(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 1 || errno == ERANGE) return std::nullopt;
    return value;
}

// The value of the option being parsed, a whole number of at least 1; nothing after the usage
// error is printed. `what` names the number in the message ("a number", "a number of seconds").
std::optional<long> PositiveValue(const char* option, const char* what) {
    const std::optional<long> value = ParsePositive(optarg);
    if (!value) {
        UsageError(std::string("--") + option + " needs " + what + " of at least 1, not '" +
                   optarg + "'");
    }
    return value;
}

}  // namespace

std::string CliUsage() {
    std::vector<std::string> lefts;
    size_t width = 0;
    for (const CliOption& option : kOptions) {
        std::string left = HasShortLetter(option)
                               ? std::string("  -") + static_cast<char>(option.key) + ", --"
                               : std::string("      --");
        left += option.name;
        if (option.value != nullptr) left += std::string("=") + option.value;
        width = std::max(width, left.size());
        lefts.push_back(std::move(left));
    }
    std::string usage = kUsageHead;
    for (size_t i = 0; i < lefts.size(); ++i) {
        lefts[i].resize(width + 2, ' ');
        usage += lefts[i] + kOptions[i].help + "\n";
    }
    return usage + kUsageTail;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "lorvane-cli: %s\n", message.c_str());
    return TryHelp();
}

std::optional<int> ParseCliOptions(int argc, char** argv, CliOptions& options) {
    std::vector<option> longOptions;
    std::string shortOptions;
    for (const CliOption& entry : kOptions) {
        const int hasValue = entry.value != nullptr ? required_argument : no_argument;
        longOptions.push_back({entry.name, hasValue, nullptr, entry.key});
        if (HasShortLetter(entry)) {
            shortOptions += static_cast<char>(entry.key);
            if (hasValue == required_argument) shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // getopt's messages start with argv[0]: the program's name, whatever path started it.
    static char programName[] = "lorvane-cli";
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
            case kPerSiteKey: {
                const std::optional<long> perSite = PositiveValue("per-site", "a number");
                if (!perSite) return kExitUsage;
                options.perSite = static_cast<int>(std::min<long>(*perSite, kMaxJobs));
                break;
            }
            case 'j': {
                const std::optional<long> jobs = PositiveValue("jobs", "a number");
                if (!jobs) return kExitUsage;
                options.jobs = static_cast<int>(std::min<long>(*jobs, kMaxJobs));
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
            default:  // getopt has named an unknown option or a missing value
                return TryHelp();
        }
    }
    if (options.help || options.version) return std::nullopt;
    if (optind == argc) return UsageError("no chapter-list address given");
    if (argc - optind > 1) return UsageError("more than one address given");
    options.address = argv[optind];
    if (!IsWebAddress(options.address)) {
        return UsageError("'" + options.address + "' is not a web address (http:// or https://)");
    }
    return std::nullopt;
}

}  // namespace lorvane
