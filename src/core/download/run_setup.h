// How a run begins and ends, the same for the window and the command line: the settings a run
// reads from the book's rule and folder, and the step after its last chapter (the book's index,
// the merge, the EPUB). Callers differ only in where the choices come from and how they show the
// outcome.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/download/chapter_checks.h"
#include "core/download/download_run.h"
#include "core/rules/rule_file.h"

namespace lorvane {

// What a run is made from.
struct RunSetup {
    DownloadRule rule;          // its markers cut each chapter's text out of its page
    std::string addressPrefix;  // put in front of each row's address
    BookPaths book;
    std::shared_ptr<BookIndexKeeper> index;  // the folder's index; none when null
    // Throttle and check-page phrases; the file is written with the shipped ones when missing,
    // and read afresh for every run (the reader may have edited it).
    std::filesystem::path blockPhraseFile = BlockPhraseFilePath();
    // Requests at once to the site; 0: as many as the pool runs.
    int perSite = 0;
    std::chrono::milliseconds retryAfterCap{30000};
    size_t minimumCharacters = 0;
    int failuresBeforePause = 10;
};

// `phraseFileCut`, when given, is set when the phrase file was too long to be read whole.
DownloadSettings SettingsForRun(const RunSetup& setup, const WorkerPool& pool,
                                bool* phraseFileCut = nullptr);

// What to do once the run's tasks are over.
struct RunEndRequest {
    bool merge = true;
    // Chapters failed: write the book from those that are saved all the same.
    bool mergePartial = false;
    bool epub = false;  // with a written book, its EPUB too
    std::string title;  // for the EPUB, GBK
    std::string author;
};

enum class EpubOutcome {
    kNotWritten,  // not asked for, or no book was written
    kWritten,
    kFailed,  // the text book is written, its EPUB could not be
};

struct RunEnd {
    RunOutcome outcome = RunOutcome::kNotMerged;
    bool mergedPartially = false;  // mergePartial wrote the book without the failed chapters
    EpubOutcome epub = EpubOutcome::kNotWritten;
    bool indexWritten = true;
    std::optional<RowFailure> writeFailure;  // kCannotWrite: the file and the system's reason
};

// Call once the run is idle.
RunEnd WrapUpRun(DownloadRun& run, const ChapterTable& table, const BookPaths& book,
                 const RunEndRequest& request);

}  // namespace lorvane
