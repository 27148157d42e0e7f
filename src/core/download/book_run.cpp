/*
 * Drives one book download from end to end. It checks the rule file, picks a rule and fetches the
 * chapter list, then prepares the book folder against its index, runs the chapter downloads on the
 * worker pool and wraps up with merging. RunFetchedBook owns a local ChapterTable and DownloadRun.
 * Its tick callback, called from WaitUntilIdle, forwards pause requests, turns the run's stalls
 * into doubling pauses through StallWaits and gives up once their total would pass the policy's
 * limit. Stall failures reach the observer through lastFailure, which the workers' callback and
 * the tick share under stallMutex. Each stage that cannot go on returns the report filled so far.
 */
#include "core/download/book_run.h"

#include <algorithm>
#include <mutex>

#include "core/book/book_merge.h"
#include "core/book/book_update.h"
#include "core/download/chapter_text.h"
#include "core/download/run_setup.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// 0-based position of the rule in the file, or -1.
int FindRule(const BookRunRequest& request) {
    // Without a rule name, the rule is chosen by the site of the list address.
    if (request.ruleName.empty()) {
        return FindRuleForAddress(SiteOfAddress(request.listAddress), request.ruleFile);
    }
    const std::vector<std::string> names = ListRuleNames(request.ruleFile);
    const auto found = std::find(names.begin(), names.end(), request.ruleName);
    // Names must match exactly, and the first equal name wins.
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

BookRunStatus StatusOfOutcome(RunOutcome outcome, int failed, bool gaveUp) {
    // Giving up on stalls overrides whatever outcome the wrap-up reached.
    if (gaveUp) return BookRunStatus::kChaptersFailed;
    switch (outcome) {
        case RunOutcome::kStopped:
            return BookRunStatus::kStopped;
        case RunOutcome::kCannotWrite:
            return BookRunStatus::kCannotWrite;
        case RunOutcome::kChaptersFailed:
            return BookRunStatus::kChaptersFailed;
        case RunOutcome::kMerged:
            return BookRunStatus::kMerged;
        case RunOutcome::kMergeFailed:
            return BookRunStatus::kMergeFailed;
        case RunOutcome::kNotMerged:
            break;
    }
    // kNotMerged ends here: the status then depends on whether any chapter failed.
    return failed > 0 ? BookRunStatus::kChaptersFailed : BookRunStatus::kDownloaded;
}

// The pauses of StallPolicy, kept by the wait for the run's end.
class StallWaits {
  public:
    explicit StallWaits(const StallPolicy& policy) : policy_(policy), next_(policy.firstPause) {}

    // The run has paused itself: the pause to make now, or nothing when it is time to give up.
    std::optional<std::chrono::milliseconds> Begin() {
        // For example, with firstPause 1 s and giveUpAfter 10 s, pauses of 1, 2 and 4 s are made
        // (7 s in all). The next one, 8 s, would reach 15 s, so it gives up.
        if (waited_ + next_ > policy_.giveUpAfter) return std::nullopt;
        resumeAt_ = Clock::now() + next_;
        waiting_ = true;
        return next_;
    }
    bool Waiting() const { return waiting_; }
    // Whether the pause under way is over; the next one is twice as long.
    bool Over() {
        if (Clock::now() < resumeAt_) return false;
        waited_ += next_;
        // Doubling has no cap of its own; giveUpAfter bounds it through Begin.
        next_ *= 2;
        waiting_ = false;
        return true;
    }

  private:
    using Clock = std::chrono::steady_clock;
    const StallPolicy policy_;
    std::chrono::milliseconds next_;
    std::chrono::milliseconds waited_{0};
    Clock::time_point resumeAt_;
    bool waiting_ = false;
};

}  // namespace

BookRunReport RunBook(WorkerPool& pool, const BookRunRequest& request,
                      const BookRunObserver& observer) {
    BookRunReport report;
    // The rule file is made sure of first and then checked; on a problem nothing is fetched.
    EnsureRuleFile(request.ruleFile);
    if (const std::optional<RuleFileProblem> problem = CheckRuleFile(request.ruleFile)) {
        report.status = BookRunStatus::kRuleFileUnreadable;
        report.ruleFileProblem = *problem;
        return report;
    }
    const int position = FindRule(request);
    // Without a matching rule, the report keeps its default status and an empty rule.
    if (position < 0) return report;
    // ReadRule is given the position counted from 1.
    report.rule = ReadRule(position + 1, request.ruleFile);

    ChapterListRequest listRequest{request.listAddress, report.rule.Field(RuleField::kTitlePattern),
                                   report.rule.Field(RuleField::kAuthorPattern),
                                   report.rule.Field(RuleField::kListPattern), request.stop};
    return RunFetchedBook(pool, request, report.rule, FetchChapterList(listRequest), observer);
}

BookRunReport RunFetchedBook(WorkerPool& pool, const BookRunRequest& request,
                             const DownloadRule& rule, ChapterListResult list,
                             const BookRunObserver& observer) {
    BookRunReport report;
    // A null stop pointer means the run is never stopped from outside.
    auto stopped = [&request] { return request.stop != nullptr && request.stop->load(); };
    report.rule = rule;
    report.patternTooExpensive = list.patternTooExpensive;
    report.listFailure = list.failure;
    report.listStatus = list.httpStatus;
    report.listFetchFailure = list.fetchFailure;
    // A stop that arrived during the list fetch ends the run here, before any folder is touched.
    if (stopped()) {
        report.status = BookRunStatus::kStopped;
        return report;
    }
    if (!list.found()) {
        report.status = BookRunStatus::kNoBook;
        return report;
    }
    report.title = list.title;
    report.author = list.author;
    if (list.rows.empty()) {
        report.status = BookRunStatus::kNoChapters;
        return report;
    }
    ChapterTable table;
    table.SetRows(std::move(list.rows));
    report.progress.rows = table.RowCount();
    const PreparedBook prepared = PrepareBook({request.listAddress, list.title, list.author}, table,
                                              list.addressPrefix, true, ChapterTitleLine);
    report.bookFolder = prepared.paths.folder;
    report.bookFile = prepared.paths.book;
    report.epubFile = prepared.paths.epub;
    if (!prepared.ready()) {
        report.folderFault = prepared.fault;
        report.status = BookRunStatus::kFolderNotReady;
        return report;
    }
    report.progress.alreadySaved = prepared.saved;
    report.renamed = prepared.moved;
    report.setAside = prepared.setAside;
    report.resumedUnindexed = prepared.resumedUnindexed;

    std::mutex stallMutex;
    RowFailure lastFailure;  // of the latest run of failures, under stallMutex
    DownloadCallbacks callbacks;
    // This runs on a worker thread and only records the failure; the tick hands it to the observer
    // when it begins a pause.
    callbacks.stalled = [&](const RowFailure& failure) {
        std::lock_guard lock(stallMutex);
        lastFailure = failure;
    };
    if (observer.rowChanged) {
        // table is declared before run, so it outlives every callback the run makes. The observer
        // gets a copy of the row read after the change.
        callbacks.rowChanged = [&](int row) { observer.rowChanged(row, table.Row(row)); };
    }
    RunSetup setup{report.rule, list.addressPrefix, prepared.paths, prepared.index};
    setup.blockPhraseFile = request.blockPhraseFile;
    setup.perSite = request.perSite;
    setup.retryAfterCap = request.retryAfterCap;
    setup.minimumCharacters = request.minimumCharacters;
    setup.failuresBeforePause = request.failuresBeforePause;
    DownloadRun run(pool, table, SettingsForRun(setup, pool, &report.phraseFileCut),
                    std::move(callbacks));

    if (observer.listFetched) observer.listFetched(report);
    report.progress.posted = run.Start();
    // Refreshes the counts from the run each time the progress is handed out.
    auto progress = [&]() -> const BookRunProgress& {
        report.progress.downloaded = run.DownloadedCount();
        report.progress.failed = run.FailedCount();
        return report.progress;
    };
    StallWaits stallWaits(request.stall);
    bool paused = false;
    auto onTick = [&] {
        // Only a change of the outside pause flag is acted on; a null pause pointer means no
        // outside pause.
        if (request.pause != nullptr && request.pause->load() != paused) {
            paused = !paused;
            paused ? run.Pause() : run.Resume();
        }
        // A stall begins a pause only when none is under way; the run stays paused until Over
        // reports the pause done and Resume is called.
        if (run.Stalled() && !stallWaits.Waiting()) {
            const std::optional<std::chrono::milliseconds> pause = stallWaits.Begin();
            if (!pause) {
                report.gaveUp = true;
                // Returning false ends WaitUntilIdle, and gaveUp later makes the status
                // kChaptersFailed.
                return false;
            }
            ++report.stalls;
            // The observer is called while stallMutex is held, so a worker recording a new failure
            // waits for it to return.
            std::lock_guard lock(stallMutex);
            if (observer.stalled) observer.stalled(lastFailure, *pause);
        } else if (stallWaits.Waiting() && stallWaits.Over()) {
            run.Resume();
        }
        // Without a tick observer, only the stop flag can end the wait.
        const bool carryOn = !observer.tick || observer.tick(progress());
        return carryOn && !stopped();
    };
    run.WaitUntilIdle(onTick);
    // The counts are refreshed once more after the wait, so the report holds the final numbers.
    progress();
    const RunEnd end =
        WrapUpRun(run, table, prepared.paths,
                  {request.merge, request.mergePartial, request.epub, list.title, list.author});
    report.status = StatusOfOutcome(end.outcome, run.FailedCount(), report.gaveUp);
    // When there is no write failure, the report gets a default RowFailure with reason kNone.
    report.writeFailure = end.writeFailure.value_or(RowFailure{});
    report.indexWritten = end.indexWritten;
    report.mergedPartially = end.mergedPartially;
    report.epub = end.epub;
    const std::vector<ChapterRow> rows = table.Rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        // After wrap-up, every row that IsMergedRow rejects is listed together with its position.
        if (!IsMergedRow(rows[index])) report.unsavedRows.emplace_back(index, rows[index]);
    }
    return report;
}

}  // namespace lorvane
