/*
 * Turns the report of one finished book run into the messages the user sees and the exit status
 * the command returns. ReportRun is the entry point: when --update was given and the list had
 * rows, it first prints the update summary, then switches on the run's status and returns one of
 * the CliExitStatus values. Errors go through PrintError and so ignore --quiet, while success
 * lines go through a lambda that --quiet silences. Only book and EPUB file names go to standard
 * output, so a script can capture them; every other message goes to standard error.
 */
#include "app/cli_report.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/cli_terminal.h"
#include "core/download/download_texts.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// Builds the reason a chapter list gave no book from the report's ListFailure kind, quoting the
// list address. kNone, or a kind outside the switch, gives an empty text.
std::string NoListText(const BookRunRequest& request, const BookRunReport& report) {
    const std::string where = "'" + GbkForTerminal(request.listAddress) + "'";
    switch (report.listFailure) {
        case ListFailure::kUnreachable:
            return "the chapter list at " + where +
                   " could not be fetched: " + FetchFailureTextEnglish(report.listFetchFailure);
        case ListFailure::kErrorStatus:
            return "the chapter list at " + where + " answered with HTTP status " +
                   std::to_string(report.listStatus);
        case ListFailure::kNoTitle:
            return "no book found at " + where + ": the rule's title pattern found nothing";
        case ListFailure::kNoChapters:
            return where + " is the book '" + GbkForTerminal(report.title) +
                   "', but the rule's chapter list pattern found no chapter on it";
        case ListFailure::kTooLarge:
            // Shifting right by 20 turns the byte limit into whole MiB, rounding down; a limit of
            // 3,145,728 bytes would show as "3".
            return "the chapter list at " + where + " is larger than " +
                   std::to_string(kMaxListBytes >> 20) +
                   " MiB: too long to be read whole, and a list cut short would leave chapters "
                   "out";
        case ListFailure::kNone:
            break;
    }
    return {};
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t k = 0; k < parts.size(); ++k) {
        // For three parts, k = 1 adds ", " because 2 is not the size, and k = 2 adds " and "
        // because 3 is. An empty vector gives an empty text, and a single part gets no separator.
        if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
        text += parts[k];
    }
    return text;
}

// What a run of an update found: how many chapters were new, and what became of the files of
// the chapters that moved or went.
std::string UpdateText(const BookRunReport& report) {
    // The parenthesis always holds the count saved before. Renamed files and each kind of
    // set-aside file are added only when their count is above zero, so an update with nothing
    // moved reads like "No new chapters (10 saved before)."
    const int fresh = report.NewChapters();
    std::string text =
        fresh == 0 ? "No new chapters" : Counted(fresh, "new chapter", "new chapters");
    text += " (" + std::to_string(report.progress.alreadySaved) + " saved before";
    if (report.renamed > 0) {
        text += ", " + Counted(report.renamed, "file renamed to its new row",
                               "files renamed to their new rows");
    }
    const SetAsideCount& setAside = report.setAside;
    std::vector<std::string> parts;
    if (setAside.unlisted > 0) {
        parts.push_back(Counted(setAside.unlisted, "file of a chapter no longer listed",
                                "files of chapters no longer listed"));
    }
    if (setAside.spare > 0) {
        parts.push_back(Counted(setAside.spare, "spare copy of a chapter listed fewer times",
                                "spare copies of chapters listed fewer times"));
    }
    if (setAside.unvouched > 0) {
        parts.push_back(Counted(setAside.unvouched, "file the index did not vouch for",
                                "files the index did not vouch for"));
    }
    // The folder name is written exactly as it stands, and the set-aside kinds are joined by
    // Listed after the semicolon.
    if (!parts.empty()) text += "; moved into '已移除章节': " + Listed(parts);
    return text + ").";
}

// Prints the written book's name on standard output, and its EPUB's when one was asked for;
// false when the EPUB could not be written.
bool PrintBookNames(const CliOptions& options, const BookRunReport& report) {
    // Joining with an empty shownWorkFolder yields just the book file's path. The name goes to
    // standard output even under --quiet.
    std::printf("%s\n", (options.shownWorkFolder / report.bookFile).c_str());
    // A failed EPUB is reported after the book's name has already been printed. The false result
    // makes ReportRun return kExitChaptersMissing even though the book itself was written.
    if (report.epub == EpubOutcome::kFailed) {
        PrintError("the EPUB " + Quoted(report.epubFile) + " could not be written");
        return false;
    }
    if (report.epub == EpubOutcome::kWritten) {
        if (!options.quiet)
            std::fprintf(stderr, "EPUB written: %s\n", Quoted(report.epubFile).c_str());
        std::printf("%s\n", (options.shownWorkFolder / report.epubFile).c_str());
    }
    return true;
}

}  // namespace

// One line per chapter left unsaved by a failure: row, title, address and why its latest attempt
// failed ("HTTP status 404", "time-out", "throttle or check page ...").
void ListFailedChapters(const BookRunReport& report) {
    // The index is zero-based, so it is printed plus one to match the chapter's row. Rows with any
    // status other than kFailed or kSaveFailed are skipped.
    for (const auto& [index, row] : report.unsavedRows) {
        if (row.status != RowStatus::kFailed && row.status != RowStatus::kSaveFailed) continue;
        std::string why = FailureTextEnglish(row.failure);
        // When the failure carries no text of its own, the row's status and attempt describe it
        // instead.
        if (why.empty()) why = StatusText(row.status, row.attempt);
        std::fprintf(stderr, "  %d  %s  %s  (%s)\n", index + 1, GbkForTerminal(row.title).c_str(),
                     GbkForTerminal(row.address).c_str(), GbkForTerminal(why).c_str());
    }
}

// Turns a rule-file problem into its message; only kBroken carries a line number. A kind outside
// the switch gives an empty text.
std::string RuleFileProblemText(const std::filesystem::path& ruleFile,
                                const RuleFileProblem& problem) {
    const std::string file = Quoted(ruleFile);
    switch (problem.kind) {
        case RuleFileProblem::kMissing:
            return "the rule file " + file + " is missing and could not be written";
        case RuleFileProblem::kUnreadable:
            return "the rule file " + file + " cannot be read";
        case RuleFileProblem::kBroken:
            return "the rule file " + file + " is damaged: it cannot be read past line " +
                   std::to_string(problem.line) + " (repair or remove it)";
        case RuleFileProblem::kUtf8:
            return "the rule file " + file + " is UTF-8 text, but rule files are " +
                   kRuleFileEncoding;
    }
    return {};
}

int ReportRun(const CliOptions& options, const BookRunRequest& request,
              const BookRunReport& report) {
    // Gates only the informational lines on --quiet; PrintError calls are never silenced.
    auto say = [&](const std::string& text) {
        if (!options.quiet) std::fprintf(stderr, "%s\n", text.c_str());
    };
    const BookRunProgress& progress = report.progress;
    // Counts both the chapters saved by earlier runs and those downloaded now, since the messages
    // report everything present in the book folder.
    const int saved = progress.alreadySaved + progress.downloaded;
    // The update summary comes before the status message and only when the list had rows, so a run
    // that failed before reading the list prints none.
    if (options.update && report.progress.rows > 0) say(UpdateText(report));
    switch (report.status) {
        case BookRunStatus::kRuleFileUnreadable:
            PrintError(RuleFileProblemText(request.ruleFile, report.ruleFileProblem));
            return kExitRuleFile;
        case BookRunStatus::kNoRule:
            if (!options.ruleName.empty()) {
                PrintError("no rule named '" + ForTerminal(options.ruleName) + "' in " +
                           Quoted(request.ruleFile));
            } else {
                PrintError("no rule for the site '" +
                           GbkForTerminal(SiteOfAddress(request.listAddress)) + "' in " +
                           Quoted(request.ruleFile) + "; 'lorvane-cli --new-rule " +
                           GbkForTerminal(request.listAddress) + "' can make one");
            }
            return kExitNoRule;
        case BookRunStatus::kNoBook:
        case BookRunStatus::kNoChapters:
            PrintError(NoListText(request, report) +
                       (report.patternTooExpensive ? "; a pattern of the rule is too costly" : ""));
            return kExitNoList;
        case BookRunStatus::kStopped:
            // No rows means the stop came while the chapter list was still being fetched, before
            // any chapter could be saved.
            if (progress.rows == 0) {
                PrintError("stopped while fetching the chapter list; nothing was downloaded");
                return kExitChaptersMissing;
            }
            PrintError("stopped with " + std::to_string(saved) + " of " +
                       Counted(progress.rows, "chapter", "chapters") + " saved in " +
                       Quoted(report.bookFolder) +
                       "; run the same command again to download the rest");
            return kExitChaptersMissing;
        case BookRunStatus::kFolderNotReady:
            PrintError("the book folder " + Quoted(report.bookFolder) +
                       " is not ready for the chapter list: " +
                       ForTerminal(FolderFaultTextEnglish(report.folderFault)) +
                       ". Nothing was downloaded; repair the folder, then run the same command "
                       "again.");
            return kExitChaptersMissing;
        case BookRunStatus::kCannotWrite:
            PrintError("stopped: " + GbkForTerminal(FailureTextEnglish(report.writeFailure)) +
                       ". The " +
                       Counted(saved, "chapter saved is kept", "chapters saved are kept") + " in " +
                       Quoted(report.bookFolder) +
                       "; make room or repair the folder, then run the same command again.");
            return kExitChaptersMissing;
        case BookRunStatus::kChaptersFailed:
            // When the run gave up after repeated pauses, that line is printed before the failure
            // count and the list of failed chapters.
            if (report.gaveUp) {
                PrintError("the site kept refusing after " +
                           Counted(report.stalls, "pause", "pauses") +
                           "; gave up. Run the same command later to go on.");
            }
            PrintError(
                Counted(progress.failed, "chapter", "chapters") + " failed; " +
                std::to_string(saved) + " of " + std::to_string(progress.rows) + " are saved in " +
                Quoted(report.bookFolder) +
                ". Run the same command again to download the missing ones. " +
                (progress.failed == 1 ? "The chapter that failed:" : "The chapters that failed:"));
            ListFailedChapters(report);
            // With --merge-partial the book is still written without the unsaved rows.
            // PrintBookNames' result is ignored here because the exit status is already
            // kExitChaptersMissing.
            if (report.mergedPartially) {
                PrintError("the book " + Quoted(report.bookFile) + " is written without the " +
                           Counted(static_cast<long long>(report.unsavedRows.size()), "chapter",
                                   "chapters") +
                           " not saved");
                PrintBookNames(options, report);
            }
            return kExitChaptersMissing;
        case BookRunStatus::kMergeFailed:
            PrintError("the book " + Quoted(report.bookFile) + " could not be written");
            return kExitChaptersMissing;
        case BookRunStatus::kDownloaded:
            // This is the success case where every chapter is saved but no book file was merged,
            // so nothing is printed on standard output. One row takes the singular wording.
            say((progress.rows == 1 ? std::string("The chapter is")
                                    : "All " + std::to_string(progress.rows) + " chapters are") +
                " saved in " + Quoted(report.bookFolder) + ".");
            return kExitDone;
        case BookRunStatus::kMerged:
            say("Book written: " + Quoted(report.bookFile));
            // If the EPUB could not be written, a merged book still exits with
            // kExitChaptersMissing.
            return PrintBookNames(options, report) ? kExitDone : kExitChaptersMissing;
    }
    // Reached only for a status value outside the switch; it is treated as an incomplete run.
    return kExitChaptersMissing;
}

}  // namespace lorvane
