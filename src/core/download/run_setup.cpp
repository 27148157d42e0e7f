/*
 * Builds a run's DownloadSettings from a RunSetup and, once the run is idle, finishes it.
 * Finishing takes the outcome, the write failure and the index save in that order, then does an
 * optional partial merge and EPUB, and gathers all of it into a RunEnd.
 */
#include "core/download/run_setup.h"

#include "core/book/book_merge.h"

namespace lorvane {

DownloadSettings SettingsForRun(const RunSetup& setup, const WorkerPool& pool,
                                bool* phraseFileCut) {
    DownloadSettings settings;
    settings.addressPrefix = setup.addressPrefix;
    settings.leftMarker = setup.rule.Field(RuleField::kContentLeft);
    settings.rightMarker = setup.rule.Field(RuleField::kContentRight);
    settings.book = setup.book;
    settings.index = setup.index;
    settings.retryAfterCap = setup.retryAfterCap;
    EnsureBlockPhraseFile(setup.blockPhraseFile);
    // The phrases are read afresh here on every run rather than kept, so edits to the file take
    // effect on the next run.
    settings.blockPhrases = ReadBlockPhrases(setup.blockPhraseFile, phraseFileCut);
    settings.minimumCharacters = setup.minimumCharacters;
    // A perSite of 0 falls back to the pool's maximum thread count, but only while the pool is
    // running; otherwise perSiteLimit keeps the DownloadSettings default.
    if (setup.perSite > 0) {
        settings.perSiteLimit = setup.perSite;
    } else if (pool.State() == WorkerPool::kRunning) {
        settings.perSiteLimit = pool.MaxThreads();
    }
    settings.failuresBeforePause = setup.failuresBeforePause;
    return settings;
}

RunEnd WrapUpRun(DownloadRun& run, const ChapterTable& table, const BookPaths& book,
                 const RunEndRequest& request) {
    RunEnd end;
    end.outcome = run.Finish(request.merge);
    end.writeFailure = run.WriteFailure();
    end.indexWritten = run.SaveBookIndex();
    if (end.outcome == RunOutcome::kChaptersFailed && request.mergePartial) {
        end.mergedPartially = MergeBook(table, book);
    }
    // An EPUB is tried only after a book was written, by a full merge or a partial one; otherwise
    // epub stays kNotWritten.
    if (request.epub && (end.outcome == RunOutcome::kMerged || end.mergedPartially)) {
        end.epub = WriteBookEpub(table, book, request.title, request.author) ? EpubOutcome::kWritten
                                                                             : EpubOutcome::kFailed;
    }
    return end;
}

}  // namespace lorvane
