#include "core/download/book_run.h"

#include <algorithm>
#include <system_error>

#include "core/download/book_files.h"
#include "core/download/book_merge.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// 0-based position of the rule in the file, or -1.
int FindRule(const BookRunRequest& request) {
    if (request.ruleName.empty()) {
        return FindRuleForAddress(SiteOfAddress(request.listAddress), request.ruleFile);
    }
    const std::vector<std::string> names = ListRuleNames(request.ruleFile);
    const auto found = std::find(names.begin(), names.end(), request.ruleName);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// The command line keeps no list between runs: a row whose chapter file exists was saved by an
// earlier run, so it counts as done (for the merge) and is not downloaded again.
int MarkSavedRows(ChapterTable& table, const std::string& title) {
    int saved = 0;
    const std::filesystem::path folder = BookFolderPath(title);
    const int rowCount = table.RowCount();
    for (int index = 0; index < rowCount; ++index) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(ChapterFileInFolder(folder, index), error)) continue;
        table.SetChecked(index, false);
        table.SetStatus(index, RowStatus::kDone);
        ++saved;
    }
    return saved;
}

BookRunStatus StatusOfOutcome(RunOutcome outcome, int failed) {
    switch (outcome) {
        case RunOutcome::kStopped:
            return BookRunStatus::kStopped;
        case RunOutcome::kChaptersFailed:
            return BookRunStatus::kChaptersFailed;
        case RunOutcome::kMerged:
            return BookRunStatus::kMerged;
        case RunOutcome::kMergeFailed:
            return BookRunStatus::kMergeFailed;
        case RunOutcome::kNotMerged:
            break;
    }
    return failed > 0 ? BookRunStatus::kChaptersFailed : BookRunStatus::kDownloaded;
}

}  // namespace

BookRunReport RunBook(WorkerPool& pool, const BookRunRequest& request,
                      const BookRunObserver& observer) {
    BookRunReport report;
    auto stopped = [&request] { return request.stop != nullptr && request.stop->load(); };
    EnsureRuleFile(request.ruleFile);
    if (const std::optional<RuleFileProblem> problem = CheckRuleFile(request.ruleFile)) {
        report.status = BookRunStatus::kRuleFileUnreadable;
        report.ruleFileProblem = *problem;
        return report;
    }
    const int position = FindRule(request);
    if (position < 0) return report;
    report.rule = ReadRule(position + 1, request.ruleFile);

    ChapterListRequest listRequest{request.listAddress, report.rule.Field(RuleField::kTitlePattern),
                                   report.rule.Field(RuleField::kAuthorPattern),
                                   report.rule.Field(RuleField::kListPattern), request.stop};
    ChapterListResult list = FetchChapterList(listRequest);
    report.patternTooExpensive = list.patternTooExpensive;
    report.listFailure = list.failure;
    report.listStatus = list.httpStatus;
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
    report.bookFolder = BookFolderPath(list.title);
    report.bookFile = MergedBookPath(list.title, list.author);
    report.epubFile = EpubBookPath(list.title, list.author);

    if (list.rows.empty()) {
        report.status = BookRunStatus::kNoChapters;
        return report;
    }
    std::error_code error;
    if (std::filesystem::exists(report.bookFolder, error) &&
        !std::filesystem::is_directory(report.bookFolder, error)) {
        report.status = BookRunStatus::kBookFolderBlocked;
        return report;
    }
    ChapterTable table;
    table.SetRows(std::move(list.rows));
    report.progress.rows = table.RowCount();
    report.progress.alreadySaved = MarkSavedRows(table, list.title);

    DownloadSettings settings;
    settings.addressPrefix = list.addressPrefix;
    settings.leftMarker = report.rule.Field(RuleField::kContentLeft);
    settings.rightMarker = report.rule.Field(RuleField::kContentRight);
    settings.bookTitle = list.title;
    settings.retryAfterCap = request.retryAfterCap;
    DownloadRun run(pool, table, std::move(settings));

    if (observer.listFetched) observer.listFetched(report);
    report.progress.posted = run.Start();
    auto progress = [&]() -> const BookRunProgress& {
        report.progress.downloaded = run.DownloadedCount();
        report.progress.failed = run.FailedCount();
        return report.progress;
    };
    run.WaitUntilIdle([&] {
        const bool carryOn = !observer.tick || observer.tick(progress());
        return carryOn && !stopped();
    });
    progress();
    report.status = StatusOfOutcome(run.Finish(request.merge, list.author), run.FailedCount());
    const std::vector<ChapterRow> rows = table.Rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].status != RowStatus::kDone)
            report.unsavedRows.emplace_back(index, rows[index]);
    }
    if (report.status == BookRunStatus::kChaptersFailed && request.mergePartial) {
        report.mergedPartially = MergeBook(table, list.title, list.author);
    }
    if (request.epub && report.status == BookRunStatus::kMerged) {
        report.epub = WriteBookEpub(table, list.title, list.author) ? EpubOutcome::kWritten
                                                                    : EpubOutcome::kFailed;
    }
    return report;
}

}  // namespace lorvane
