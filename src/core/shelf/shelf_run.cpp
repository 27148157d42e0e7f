/*
 * Checks, and optionally updates, shelf books. RunShelf first fails books that have a problem or
 * no rule. It then fetches the remaining books' lists through FetchChapterLists, and its fetched
 * callback compares each list with the folder and sets the book's state. Only books an update will
 * run keep their list. Updates then go one book at a time on the calling thread through
 * RunFetchedBook, and a stop marks each unfinished book stopped. Every report change passes
 * through ShelfReports, whose lock lets the observer see changes one at a time.
 */
#include "core/shelf/shelf_run.h"

#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/web/address.h"

namespace lorvane {
namespace {

// The first rule of each site, as the lookup finds a book's rule.
std::map<std::string, DownloadRule> RulesBySite(const std::filesystem::path& ruleFile) {
    std::map<std::string, DownloadRule> rules;
    // A rule file that cannot be read gives no rules, so each book without a problem then fails
    // with kNoRule.
    for (DownloadRule& rule : ReadAllRules(ruleFile).value_or(std::vector<DownloadRule>{})) {
        const std::string site = SiteOfAddress(rule.Field(RuleField::kAddress));
        // emplace keeps the first rule for a site, as the shelf listing does.
        rules.emplace(site, std::move(rule));
    }
    return rules;
}

ChapterListRequest ListRequest(const ShelfBook& book, const DownloadRule& rule) {
    return {book.book.listAddress, rule.Field(RuleField::kTitlePattern),
            rule.Field(RuleField::kAuthorPattern), rule.Field(RuleField::kListPattern)};
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Whether an update left its book whole: every chapter saved and the book (and its EPUB) written.
bool EndedWhole(const BookRunReport& update) {
    // A kMerged book counts as whole unless its EPUB failed; any other status counts as not whole.
    return update.status == BookRunStatus::kDownloaded ||
           (update.status == BookRunStatus::kMerged && update.epub != EpubOutcome::kFailed);
}

// A run's reports, shown to the observer one change at a time.
class ShelfReports {
  public:
    ShelfReports(size_t count, const ShelfObserver& observer)
        : reports_(count), observer_(observer) {}

    // Changes the report of `book` and shows it.
    template <typename Changer>
    void Change(size_t book, Changer change) {
        // The lock also serializes observer calls, which come from several fetching threads and
        // from the update loop.
        std::lock_guard lock(mutex_);
        change(reports_[book]);
        if (observer_.bookChanged) observer_.bookChanged(book, reports_[book]);
    }
    const ShelfBookReport& operator[](size_t book) const { return reports_[book]; }
    // Leaves reports_ moved-from, so this is called once, at the end of the run.
    std::vector<ShelfBookReport> Take() { return std::move(reports_); }

  private:
    std::mutex mutex_;
    std::vector<ShelfBookReport> reports_;
    // Held by reference, so the observer must outlive this object; RunShelf's own parameter does.
    const ShelfObserver& observer_;
};

// A book's checked list, kept for its update.
struct CheckedBook {
    size_t book;
    DownloadRule rule;
    ChapterListResult list;
};

}  // namespace

std::vector<ShelfBookReport> RunShelf(WorkerPool& pool, const ShelfRequest& request,
                                      const ShelfObserver& observer) {
    ShelfReports reports(request.books.size(), observer);
    auto stopped = [&request] { return request.run.stop != nullptr && request.run.stop->load(); };
    auto paused = [&request] { return request.run.pause != nullptr && request.run.pause->load(); };
    const std::map<std::string, DownloadRule> rules = RulesBySite(request.run.ruleFile);

    std::vector<CheckedBook> checked;
    std::vector<ChapterListRequest> lists;
    for (size_t book = 0; book < request.books.size(); ++book) {
        const ShelfBook& shelfBook = request.books[book];
        const auto rule = rules.find(shelfBook.site);
        if (!shelfBook.CanBeUpdated() || rule == rules.end()) {
            reports.Change(book, [&](ShelfBookReport& report) {
                report.state = ShelfBookState::kFailed;
                report.failure =
                    shelfBook.CanBeUpdated() ? ShelfFailure::kNoRule : ShelfFailure::kProblem;
            });
            continue;
        }
        // checked and lists grow together, so a position in lists is the same index into checked.
        checked.push_back({book, rule->second, {}});
        lists.push_back(ListRequest(shelfBook, rule->second));
    }

    ListFetchCallbacks callbacks;
    callbacks.started = [&](size_t position) {
        reports.Change(checked[position].book,
                       [](ShelfBookReport& report) { report.state = ShelfBookState::kChecking; });
    };
    callbacks.fetched = [&](size_t position, ChapterListResult list) {
        CheckedBook& entry = checked[position];
        const ShelfBook& book = request.books[entry.book];
        const bool listed = list.failure == ListFailure::kNone;
        // A list that failed gets an empty comparison, so it shows no new chapters and no folder
        // changes.
        const ListComparison comparison =
            listed ? CompareWithList(book, list, request.run.epub) : ListComparison{};
        const bool needsUpdate = comparison.newChapters > 0 || comparison.folderChanges;
        bool keep = false;
        reports.Change(entry.book, [&](ShelfBookReport& report) {
            report.listFailure = list.failure;
            report.listStatus = list.httpStatus;
            report.listFetchFailure = list.fetchFailure;
            report.comparison = comparison;
            report.state = ShelfBookState::kFailed;
            if (!listed) {
                report.failure = ShelfFailure::kList;
            } else if (comparison.otherBook) {
                report.failure = ShelfFailure::kOtherBook;
            } else if (comparison.paths.folder != book.folder) {
                report.failure = ShelfFailure::kOtherFolder;
            } else {
                // A check-only run ends at kChecked. An update with nothing to do ends at kDone.
                // Only a book that needs an update is kept at kChecked with its list.
                keep = request.update && needsUpdate;
                report.state = request.update && !needsUpdate ? ShelfBookState::kDone
                                                              : ShelfBookState::kChecked;
            }
        });
        // Each callback writes only its own entry, and the update loop reads entry.list only after
        // FetchChapterLists has returned.
        if (keep) entry.list = std::move(list);
    };
    FetchChapterLists(lists, request.listSitesAtOnce, request.run.stop, callbacks);

    for (CheckedBook& entry : checked) {
        if (!request.update || reports[entry.book].state != ShelfBookState::kChecked) continue;
        // A pause holds the next book too.
        while (paused() && !stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (stopped()) break;
        const ShelfBook& book = request.books[entry.book];
        reports.Change(entry.book,
                       [](ShelfBookReport& report) { report.state = ShelfBookState::kUpdating; });
        BookRunRequest run = request.run;
        run.listAddress = book.book.listAddress;
        run.ruleName = entry.rule.name;
        run.epub = run.epub || Exists(reports[entry.book].comparison.paths.epub);
        BookRunObserver runObserver;
        runObserver.tick = [&](const BookRunProgress& progress) {
            if (observer.updateProgress) observer.updateProgress(entry.book, progress);
            return true;
        };
        BookRunReport update =
            RunFetchedBook(pool, run, entry.rule, std::move(entry.list), runObserver);
        reports.Change(entry.book, [&](ShelfBookReport& report) {
            report.updated = true;
            report.update = std::move(update);
            report.state = EndedWhole(report.update) ? ShelfBookState::kDone
                           : report.update.status == BookRunStatus::kStopped
                               ? ShelfBookState::kStopped
                               : ShelfBookState::kFailed;
            if (report.state == ShelfBookState::kFailed) report.failure = ShelfFailure::kUpdate;
        });
    }
    // Books the stop came before.
    if (stopped()) {
        for (size_t book = 0; book < request.books.size(); ++book) {
            const ShelfBookState state = reports[book].state;
            // Books count as reached when they ended, or when they rest at kChecked in a
            // check-only run. Books still kWaiting, kChecking or kUpdating, and kChecked books
            // whose update the stop came before, become kStopped.
            const bool reached = state == ShelfBookState::kDone ||
                                 state == ShelfBookState::kFailed ||
                                 state == ShelfBookState::kStopped ||
                                 (state == ShelfBookState::kChecked && !request.update);
            if (!reached) {
                reports.Change(
                    book, [](ShelfBookReport& report) { report.state = ShelfBookState::kStopped; });
            }
        }
    }
    return reports.Take();
}

}  // namespace lorvane
