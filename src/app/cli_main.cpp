// lorvane-cli: downloads books without a window, with the rule file, the chapter list fetch, the
// worker pool, the chapter task and the merge that the window uses.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/cli_new_rule.h"
#include "app/cli_options.h"
#include "app/cli_report.h"
#include "app/cli_rule_sharing.h"
#include "app/cli_shelf.h"
#include "app/cli_terminal.h"
#include "app/version.h"
#include "core/download/book_run.h"
#include "core/download/download_texts.h"
#include "core/files/work_folder.h"
#include "core/log/log.h"
#include "core/pool/worker_pool.h"
#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"

namespace {

using namespace lorvane;

// The work folder as a path from `start`, where the command was started: relative when it lies
// inside (~/Lorvane from the home folder is "Lorvane"), as given when given relative, absolute
// when it lies elsewhere.
std::filesystem::path SeenFrom(const std::filesystem::path& start,
                               const std::filesystem::path& folder) {
    if (folder.is_relative() || start.empty()) return folder;
    const std::filesystem::path inside = folder.lexically_relative(start);
    if (inside.empty() || *inside.begin() == "..") return folder;
    return inside;
}

// Moves into the work folder. The files named on the command line stay the files the user meant,
// and what the command prints names files as seen from where it was started.
std::optional<int> MoveToWorkFolder(CliOptions& options) {
    const std::optional<std::filesystem::path> folder = ChooseWorkFolder(options.workDir);
    if (!folder) return std::nullopt;
    std::error_code error;
    const std::filesystem::path start = std::filesystem::current_path(error);
    if (options.rulesFile) {
        options.rulesFile = std::filesystem::absolute(*options.rulesFile).string();
    }
    for (std::optional<std::filesystem::path>* file :
         {&options.importRules, &options.exportRules, &options.fromFile}) {
        if (*file) *file = std::filesystem::absolute(**file);
    }
    if (std::optional<std::string> error = EnterWorkFolder(*folder)) {
        std::fprintf(stderr, "lorvane-cli: %s\n", error->c_str());
        return kExitUsage;
    }
    options.shownWorkFolder = SeenFrom(start, *folder);
    if (!options.workDir && !options.quiet) {
        std::fprintf(stderr, "Working in '%s'\n", folder->c_str());
    }
    return std::nullopt;
}

// "30 s", "1 min", "2 min 30 s".
std::string PauseText(std::chrono::milliseconds pause) {
    const long seconds = static_cast<long>(std::chrono::ceil<std::chrono::seconds>(pause).count());
    std::string text;
    if (seconds >= 60) text = std::to_string(seconds / 60) + " min";
    if (seconds % 60 != 0 || seconds == 0) {
        text += (text.empty() ? "" : " ") + std::to_string(seconds % 60) + " s";
    }
    return text;
}

// Lock-free, so a signal handler may set it; the list fetch and the chapters' transfers read it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) {
    stopRequested = true;
}

// The first Ctrl-C (or SIGTERM) stops the run within a second and keeps what was saved; a second
// one ends the program at once (the handler resets itself).
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// --verbose: what the core does, a line each on standard error.
void PrintCoreLog() {
    SetLogSink([](std::string_view area, std::string_view message) {
        const std::string line = std::string(area) + ": " + ForTerminal(message) + "\n";
        std::fputs(line.c_str(), stderr);
    });
}

// What every book of the command line is downloaded with.
BookRunRequest RunRequest(const CliOptions& options) {
    BookRunRequest request;
    request.ruleName = Utf8ToGbk(options.ruleName);
    request.merge = options.merge;
    request.mergePartial = options.mergePartial;
    request.epub = options.epub;
    request.stop = &stopRequested;
    request.perSite = options.perSite;
    request.stall.firstPause = std::chrono::seconds(options.stallPauseSeconds);
    request.stall.giveUpAfter = 20 * request.stall.firstPause;
    if (options.rulesFile) request.ruleFile = *options.rulesFile;
    return request;
}

// Downloads the book at `request.listAddress`, saying what it does, and returns its exit status.
int DownloadBook(const CliOptions& options, WorkerPool& pool, const BookRunRequest& request) {
    auto say = [&](const std::string& text) {
        if (!options.quiet) std::fprintf(stderr, "%s\n", text.c_str());
    };
    // The log's lines would cut through the bar.
    ProgressBar bar(!options.quiet && !options.verbose && ::isatty(STDERR_FILENO));
    BookRunObserver observer;
    observer.listFetched = [&](const BookRunReport& report) {
        say("Rule: " + ForTerminal(GbkToUtf8(report.rule.name)));
        if (report.rule.PageCapture()) {
            say("Note: this rule is meant for pages read through a browser; lorvane-cli fetches "
                "the raw pages.");
        }
        std::string book = "Book: " + ForTerminal(GbkToUtf8(report.title));
        if (!report.author.empty()) book += " by " + ForTerminal(GbkToUtf8(report.author));
        book += ", " + Counted(report.progress.rows, "chapter", "chapters");
        if (report.progress.alreadySaved > 0) {
            book += " (" + std::to_string(report.progress.alreadySaved) + " saved earlier)";
        }
        say(book);
        if (report.phraseFileCut) {
            const std::string cap = std::to_string(kMaxPhraseFileBytes >> 20) + " MiB";
            say("Note: the phrase file " + Quoted(request.blockPhraseFile) + " is larger than " +
                cap + "; only the phrases in its first " + cap + " are used.");
        }
    };
    observer.stalled = [&](const RowFailure& lastFailure, std::chrono::milliseconds pause) {
        bar.EndLine();
        say(Counted(request.failuresBeforePause, "chapter", "chapters") +
            " failed in a row (the last: " +
            ForTerminal(GbkToUtf8(FailureTextEnglish(lastFailure))) +
            "); the site may be refusing for a while. Trying again in " + PauseText(pause) + ".");
    };
    observer.tick = [&](const BookRunProgress& progress) {
        bar.Draw(progress);
        return true;
    };

    const BookRunReport report = RunBook(pool, request, observer);
    if (report.progress.posted > 0) bar.Finish(report.progress);
    return ReportRun(options, request, report);
}

// The books of the command line, one after the other. A book that fails does not stop the others;
// an unreadable rule file or a stop does.
int DownloadBooks(const CliOptions& options, WorkerPool& pool, BookRunRequest request) {
    const size_t count = options.addresses.size();
    std::vector<std::string> notWhole;
    int status = kExitDone;
    for (size_t book = 0; book < count && !stopRequested; ++book) {
        const std::string& address = options.addresses[book];
        if (count > 1 && !options.quiet) {
            std::fprintf(stderr, "%sBook %zu of %zu: %s\n", book > 0 ? "\n" : "", book + 1, count,
                         ForTerminal(address).c_str());
        }
        request.listAddress = Utf8ToGbk(address);
        status = DownloadBook(options, pool, request);
        if (status == kExitRuleFile) return status;
        if (status != kExitDone) notWhole.push_back(address);
    }
    if (count == 1) return status;
    if (!options.quiet || !notWhole.empty()) {
        std::fprintf(stderr, "\n%zu of %zu books are whole.\n", count - notWhole.size(), count);
    }
    for (const std::string& address : notWhole) {
        PrintError("not whole: '" + ForTerminal(address) + "'");
    }
    return notWhole.empty() && !stopRequested ? kExitDone : kExitChaptersMissing;
}

int Run(const CliOptions& options) {
    if (std::optional<int> status = CheckRuleFileGiven(options)) return *status;
    if (options.jobsClamped && !options.quiet) {
        std::fprintf(stderr, "Downloading %d chapters at once, the most there is.\n", kMaxJobs);
    }
    if (options.verbose) PrintCoreLog();
    if (options.maxTimeSeconds) {
        FetchLimits limits;
        limits.totalSeconds = *options.maxTimeSeconds;
        limits.stallSeconds = std::min(limits.stallSeconds, *options.maxTimeSeconds);
        SetFetchLimits(limits);
    }

    WorkerPool pool;
    pool.Create(std::min(5, options.jobs), options.jobs);
    InstallStopHandlers();
    if (options.updateAll) return UpdateAllBooks(options, pool, RunRequest(options));
    return DownloadBooks(options, pool, RunRequest(options));
}

}  // namespace

int main(int argc, char** argv) {
    CliOptions options;
    if (std::optional<int> status = ParseCliOptions(argc, argv, options)) return *status;
    if (options.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("lorvane-cli (Lorvane) %s\n%s", kVersion, kCopyrightLines);
        return kExitDone;
    }
    if (std::optional<int> status = MoveToWorkFolder(options)) return *status;
    if (options.importRules) return ImportRuleFile(options);
    if (options.exportRules) return ExportRuleFile(options);
    if (options.newRule) {
        if (options.verbose) PrintCoreLog();
        InstallStopHandlers();
        return MakeNewRule(options, stopRequested);
    }
    if (options.fromFile) {
        if (std::optional<int> status = ReadAddressFile(options)) return *status;
    }
    return Run(options);
}
