// lorvane-cli: downloads one book without a window, with the rule file, the chapter list fetch, the
// worker pool, the chapter task and the merge that the window uses.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/book_run.h"
#include "core/pool/worker_pool.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace {

using namespace lorvane;

constexpr int kExitDone = 0;
constexpr int kExitChaptersMissing = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxJobs = 256;

constexpr const char* kUsage =
    "Usage: lorvane-cli [OPTION]... ADDRESS\n"
    "Download the book whose chapter list is at ADDRESS into the current folder: one folder named\n"
    "after the book with a text file per chapter, then the whole book as \"TITLE(AUTHOR).txt\".\n"
    "The download rule is found by the address's site in the rule file (the default rule file\n"
    "\"下载配置.xml\" is written when missing). Running the same command again downloads only the\n"
    "chapters whose files are missing.\n"
    "\n"
    "  --rules FILE   read the rules from FILE instead of ./下载配置.xml\n"
    "  --rule NAME    use the rule named NAME whatever the address's site\n"
    "  --no-merge     download the chapters but do not write the whole book\n"
    "  -j, --jobs N   download at most N chapters at once (default 20)\n"
    "  -q, --quiet    print nothing but errors\n"
    "  -h, --help     show this help and exit\n"
    "\n"
    "Exit status: 0 when the book was written (or, with --no-merge, every chapter is saved),\n"
    "1 when chapters failed or the run was interrupted (the saved chapters stay; run again),\n"
    "2 for usage errors, an unknown site or rule, or a chapter list that gave no book or no\n"
    "chapters.\n";

struct Options {
    std::string address;
    std::optional<std::string> rulesFile;
    std::string ruleName;
    bool merge = true;
    int jobs = 20;
    bool quiet = false;
    bool help = false;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "lorvane-cli: %s\nTry 'lorvane-cli --help' for more information.\n",
                 message.c_str());
    return kExitUsage;
}

// Parses the command line; a usage error is printed and gives its exit status.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != arg.npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        auto flag = [&](bool& target, bool setting) {
            if (inlineValue) return false;
            target = setting;
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            if (!flag(options.help, true)) return UsageError("option '--help' takes no value");
        } else if (arg == "-q" || arg == "--quiet") {
            if (!flag(options.quiet, true)) return UsageError("option '--quiet' takes no value");
        } else if (arg == "--no-merge") {
            if (!flag(options.merge, false))
                return UsageError("option '--no-merge' takes no value");
        } else if (arg == "--rules" || arg == "--rule" || arg == "-j" || arg == "--jobs") {
            std::optional<std::string> given = value();
            if (!given) return UsageError("option '" + arg + "' needs a value");
            if (arg == "--rules") {
                options.rulesFile = *given;
            } else if (arg == "--rule") {
                options.ruleName = *given;
            } else {
                char* end = nullptr;
                const long jobs = std::strtol(given->c_str(), &end, 10);
                if (given->empty() || *end != '\0' || jobs < 1 || jobs > kMaxJobs) {
                    return UsageError("--jobs needs a number from 1 to " +
                                      std::to_string(kMaxJobs) + ", not '" + *given + "'");
                }
                options.jobs = static_cast<int>(jobs);
            }
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    if (options.help) return std::nullopt;
    if (positional.empty()) return UsageError("no chapter-list address given");
    if (positional.size() > 1) return UsageError("more than one address given");
    options.address = positional.front();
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
            std::printf("%s\n", report.bookFile.c_str());
            return kExitDone;
    }
    return kExitChaptersMissing;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    return Run(options);
}
