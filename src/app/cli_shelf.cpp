/*
 * Runs the shelf command: the rule file is checked, the shelf is read from the work folder
 * together with its rules, and RunShelf works through the books while an observer keeps the
 * progress bar and the per-book messages in step. Afterwards each book gets one line, and the
 * count of books that are not whole (or could not be checked) chooses the exit status.
 */
#include "app/cli_shelf.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/cli_report.h"
#include "app/cli_terminal.h"
#include "core/shelf/shelf_run.h"
#include "core/shelf/shelf_texts.h"

namespace lorvane {
namespace {

std::string BookLine(const ShelfBook& book, const ShelfBookReport& report) {
    return GbkForTerminal(ShelfBookNameEnglish(book)) + ": " +
           GbkForTerminal(ShelfStateTextEnglish(book, report));
}

// With --check: whether the book could be checked.
bool Checked(const ShelfBookReport& report) {
    return report.state == ShelfBookState::kChecked;
}

}  // namespace

int UpdateAllBooks(const CliOptions& options, WorkerPool& pool, const BookRunRequest& run) {
    // Progress messages go to standard error and are dropped with --quiet; the lines written with
    // printf and PrintError are not.
    auto say = [&](const std::string& text) {
        if (!options.quiet) std::fprintf(stderr, "%s\n", text.c_str());
    };
    EnsureRuleFile(run.ruleFile);
    if (const std::optional<RuleFileProblem> problem = CheckRuleFile(run.ruleFile)) {
        PrintError(RuleFileProblemText(run.ruleFile, *problem));
        return kExitRuleFile;
    }
    ShelfRequest request;
    request.books =
        ReadShelfBooks(".", ReadAllRules(run.ruleFile).value_or(std::vector<DownloadRule>{}));
    request.update = !options.checkOnly;
    request.run = run;
    const std::vector<ShelfBook>& books = request.books;
    if (books.empty()) {
        say("No books in the work folder yet: a book is on the shelf after its first download.");
        return kExitDone;
    }
    say("Checking " + std::to_string(books.size()) + (books.size() == 1 ? " book" : " books") +
        " for new chapters...");

    // A bar that is not shown draws nothing, and EndLine then prints no line break.
    ProgressBar bar(!options.quiet && !options.verbose && ::isatty(STDERR_FILENO));
    ShelfObserver observer;
    observer.bookChanged = [&](size_t book, const ShelfBookReport& report) {
        if (report.state == ShelfBookState::kUpdating) {
            // The bar's line is ended first so that the "Updating" message does not land after the
            // bar's text.
            bar.EndLine();
            say("Updating " + BookLine(books[book], report));
        } else if (report.updated && report.update.progress.posted > 0) {
            bar.Finish(report.update.progress);
        }
    };
    observer.updateProgress = [&](size_t, const BookRunProgress& progress) { bar.Draw(progress); };
    const std::vector<ShelfBookReport> reports = RunShelf(pool, request, observer);

    int notWhole = 0;
    for (size_t book = 0; book < books.size(); ++book) {
        const ShelfBookReport& report = reports[book];
        const std::string line = BookLine(books[book], report);
        if (options.checkOnly) {
            std::printf("%s\n", line.c_str());
            // With --check, only the books whose state is not kChecked count against the status.
            if (!Checked(report)) ++notWhole;
            continue;
        }
        if (report.Whole()) {
            say(line);
        } else {
            PrintError(line);
            ListFailedChapters(report.update);
            ++notWhole;
        }
        if (report.updated && report.update.status == BookRunStatus::kMerged) {
            // The written book's path goes to standard output even with --quiet, joined to the
            // work folder as it was shown.
            std::printf("%s\n", (options.shownWorkFolder / report.update.bookFile).c_str());
            if (report.update.epub == EpubOutcome::kWritten) {
                std::printf("%s\n", (options.shownWorkFolder / report.update.epubFile).c_str());
            }
        }
    }
    if (notWhole > 0) {
        const bool one = notWhole == 1;
        // For example, 2 bad books of 5 read "2 of 5 books are not whole, each named above with
        // the reason".
        PrintError(std::to_string(notWhole) + " of " + std::to_string(books.size()) + " books " +
                   (options.checkOnly ? "could not be checked"
                    : one             ? "is not whole"
                                      : "are not whole") +
                   (one ? ", named above with the reason" : ", each named above with the reason"));
    }
    return notWhole == 0 ? kExitDone : kExitChaptersMissing;
}

}  // namespace lorvane
