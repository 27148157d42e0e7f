// lorvane-cli: downloads one book without a window, with the rule file, the chapter list fetch, the
// worker pool, the chapter task and the merge that the window uses.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "core/download/book_run.h"
#include "core/files/work_folder.h"
#include "core/pool/worker_pool.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace {

using namespace lorvane;

constexpr int kExitDone = 0;
constexpr int kExitChaptersMissing = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxJobs = 256;

// The options: adding one is an entry here and a case in ParseOptions. Options without a short
// letter have keys above the characters.
enum OptionKey : int { kRulesKey = 256, kRuleKey, kNoMergeKey, kWorkDirKey, kVersionKey };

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
    {"jobs", 'j', "N", "download at most N chapters at once (default 20)"},
    {"workdir", kWorkDirKey, "DIR", "work in DIR (made when missing)"},
    {"quiet", 'q', nullptr, "print nothing but errors"},
    {"help", 'h', nullptr, "show this help and exit"},
    {"version", kVersionKey, nullptr, "show the version and exit"},
};

constexpr const char* kUsageHead =
    "Usage: lorvane-cli [OPTION]... ADDRESS\n"
    "Download the book whose chapter list is at ADDRESS into the work folder: one folder named\n"
    "after the book with a text file per chapter, then the whole book as \"TITLE(AUTHOR).txt\".\n"
    "The download rule is found by the address's site in the rule file (the default rule file\n"
    "\"下载配置.xml\" is written when missing). Running the same command again downloads only the\n"
    "chapters whose files are missing.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "The work folder is the current folder, or ~/Lorvane when that is the home folder, \"/\" or a\n"
    "folder you cannot write to; --workdir names another.\n"
    "\n"
    "Exit status: 0 when the book was written (or, with --no-merge, every chapter is saved),\n"
    "1 when chapters failed or the run was interrupted (the saved chapters stay; run again),\n"
    "2 for usage errors, an unknown site or rule, or a chapter list that gave no book or no\n"
    "chapters.\n";

bool HasShortLetter(const CliOption& option) {
    return option.key < kRulesKey;
}

std::string Usage() {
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

struct Options {
    std::string address;
    std::optional<std::string> rulesFile;
    std::string ruleName;
    bool merge = true;
    int jobs = 20;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> workDir;
    // The work folder as seen from the folder the command was started in; empty when it is that
    // folder.
    std::filesystem::path shownWorkFolder;
};

// Follows the message of a usage error.
int TryHelp() {
    std::fputs("Try 'lorvane-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "lorvane-cli: %s\n", message.c_str());
    return TryHelp();
}

std::optional<int> ParseJobs(const char* text) {
    char* end = nullptr;
    const long jobs = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || jobs < 1 || jobs > kMaxJobs) return std::nullopt;
    return static_cast<int>(jobs);
}

// Parses the command line the GNU way (getopt_long); a usage error is printed and gives its exit
// status.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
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
            case 'j':
                if (std::optional<int> jobs = ParseJobs(optarg)) {
                    options.jobs = *jobs;
                } else {
                    return UsageError("--jobs needs a number from 1 to " +
                                      std::to_string(kMaxJobs) + ", not '" + optarg + "'");
                }
                break;
            case kWorkDirKey:
                options.workDir = optarg;
                break;
            case 'q':
                options.quiet = true;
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
    return std::nullopt;
}

// Moves into the work folder. A rule file named on the command line stays the file the user
// meant, and what the command prints names files as seen from where it was started.
std::optional<int> MoveToWorkFolder(Options& options) {
    const std::optional<std::filesystem::path> folder = ChooseWorkFolder(options.workDir);
    if (!folder) return std::nullopt;
    if (options.rulesFile) {
        options.rulesFile = std::filesystem::absolute(*options.rulesFile).string();
    }
    if (std::optional<std::string> error = EnterWorkFolder(*folder)) {
        std::fprintf(stderr, "lorvane-cli: %s\n", error->c_str());
        return kExitUsage;
    }
    options.shownWorkFolder = *folder;
    if (!options.workDir && !options.quiet) {
        std::fprintf(stderr, "Working in '%s'\n", folder->c_str());
    }
    return std::nullopt;
}

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// The first Ctrl-C (or SIGTERM) lets running chapters finish and keeps what was saved; a second
// one ends the program at once (the handler resets itself).
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A one-line progress bar on standard error, redrawn at most ten times a second.
class ProgressBar {
  public:
    explicit ProgressBar(bool shown) : shown_(shown) {}

    void Draw(const BookRunProgress& progress, bool force = false) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        constexpr int kWidth = 30;
        const int done = progress.downloaded + progress.failed;
        const int filled = progress.posted > 0 ? kWidth * done / progress.posted : kWidth;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::fprintf(stderr, "\r[%s] %d/%d chapters", bar.c_str(), done, progress.posted);
        if (progress.failed > 0) std::fprintf(stderr, ", %d failed", progress.failed);
        std::fflush(stderr);
        drawn_ = true;
    }

    void Finish(const BookRunProgress& progress) {
        Draw(progress, true);
        if (drawn_) std::fputc('\n', stderr);
    }

  private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

int Run(const Options& options) {
    BookRunRequest request;
    request.listAddress = Utf8ToGbk(options.address);
    request.ruleName = Utf8ToGbk(options.ruleName);
    request.merge = options.merge;
    if (options.rulesFile) {
        request.ruleFile = *options.rulesFile;
        std::error_code error;
        if (!std::filesystem::is_regular_file(request.ruleFile, error)) {
            return UsageError("rule file " + Quoted(request.ruleFile) + " not found");
        }
    }

    WorkerPool pool;
    pool.Create(std::min(5, options.jobs), options.jobs);
    InstallStopHandlers();

    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    auto say = [&](const std::string& text) {
        if (!options.quiet) std::fprintf(stderr, "%s\n", text.c_str());
    };
    BookRunObserver observer;
    observer.listFetched = [&](const BookRunReport& report) {
        say("Rule: " + GbkToUtf8(report.rule.name));
        if (report.rule.PageCapture()) {
            say("Note: this rule is meant for pages read through a browser; lorvane-cli fetches "
                "the raw pages.");
        }
        std::string book = "Book: " + GbkToUtf8(report.title);
        if (!report.author.empty()) book += " by " + GbkToUtf8(report.author);
        book += ", " + std::to_string(report.progress.rows) + " chapters";
        if (report.progress.alreadySaved > 0) {
            book += " (" + std::to_string(report.progress.alreadySaved) + " saved earlier)";
        }
        say(book);
    };
    observer.tick = [&](const BookRunProgress& progress) {
        bar.Draw(progress);
        return stopRequested == 0;
    };

    const BookRunReport report = RunBook(pool, request, observer);
    if (report.progress.posted > 0) bar.Finish(report.progress);
    const BookRunProgress& progress = report.progress;
    const int saved = progress.alreadySaved + progress.downloaded;
    switch (report.status) {
        case BookRunStatus::kNoRule:
            if (!options.ruleName.empty()) {
                std::fprintf(stderr, "lorvane-cli: no rule named '%s' in %s\n",
                             options.ruleName.c_str(), Quoted(request.ruleFile).c_str());
            } else {
                std::fprintf(stderr, "lorvane-cli: no rule for the site '%s' in %s\n",
                             GbkToUtf8(SiteOfAddress(request.listAddress)).c_str(),
                             Quoted(request.ruleFile).c_str());
            }
            return kExitUsage;
        case BookRunStatus::kNoBook:
            std::fprintf(stderr,
                         "lorvane-cli: no book found at '%s' (the page could not be fetched, or "
                         "the rule's title pattern found nothing)%s\n",
                         options.address.c_str(),
                         report.patternTooExpensive ? "; a pattern of the rule is too costly" : "");
            return kExitUsage;
        case BookRunStatus::kNoChapters:
            std::fprintf(stderr,
                         "lorvane-cli: '%s' is the book '%s', but the rule's chapter list pattern "
                         "found no chapter on it\n",
                         options.address.c_str(), GbkToUtf8(report.title).c_str());
            return kExitUsage;
        case BookRunStatus::kStopped:
            std::fprintf(stderr,
                         "lorvane-cli: stopped with %d of %d chapters saved in %s; run the same "
                         "command again to download the rest\n",
                         saved, progress.rows, Quoted(report.bookFolder).c_str());
            return kExitChaptersMissing;
        case BookRunStatus::kChaptersFailed:
            std::fprintf(stderr,
                         "lorvane-cli: %d chapters failed; %d of %d are saved in %s. Run the same "
                         "command again to download the missing ones.\n",
                         progress.failed, saved, progress.rows, Quoted(report.bookFolder).c_str());
            return kExitChaptersMissing;
        case BookRunStatus::kMergeFailed:
            std::fprintf(stderr, "lorvane-cli: the book %s could not be written\n",
                         Quoted(report.bookFile).c_str());
            return kExitChaptersMissing;
        case BookRunStatus::kDownloaded:
            say("All " + std::to_string(progress.rows) + " chapters are saved in " +
                Quoted(report.bookFolder) + ".");
            return kExitDone;
        case BookRunStatus::kMerged:
            say("Book written: " + Quoted(report.bookFile));
            std::printf("%s\n", (options.shownWorkFolder / report.bookFile).c_str());
            return kExitDone;
    }
    return kExitChaptersMissing;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("lorvane-cli (Lorvane) %s\n%s", kVersion, kCopyrightLines);
        return kExitDone;
    }
    if (std::optional<int> status = MoveToWorkFolder(options)) return *status;
    return Run(options);
}
