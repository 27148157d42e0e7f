#include "core/download/download_lane.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/web/curl_session.h"

namespace lorvane {

bool RowQueue::Push(int rowIndex) {
    std::lock_guard lock(mutex_);
    rows_.push_back(rowIndex);
    return lanes_ == 0;
}

std::optional<int> RowQueue::Next() {
    std::lock_guard lock(mutex_);
    if (rows_.empty()) return std::nullopt;
    const int rowIndex = rows_.front();
    rows_.pop_front();
    return rowIndex;
}

void RowQueue::Clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
}

size_t RowQueue::Size() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

void RowQueue::Join() {
    std::lock_guard lock(mutex_);
    ++lanes_;
}

bool RowQueue::Leave() {
    std::lock_guard lock(mutex_);
    if (!rows_.empty()) return false;
    --lanes_;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;
using Job = ChapterDownloader::RowJob;

// The longest a lane sleeps without looking at its held and waiting rows and at a stop; a
// transfer wakes it sooner.
constexpr std::chrono::milliseconds kLongestSleep{100};

class Lane {
  public:
    Lane(ChapterDownloader& downloader, RowQueue& rows, int transfers)
        : downloader_(downloader),
          rows_(rows),
          most_(static_cast<size_t>(std::max(transfers, 1))),
          multi_(curl_multi_init()),
          handles_(most_),
          wake_([this] { curl_multi_wakeup(multi_); }) {
        for (size_t k = 0; k < most_; ++k) freeHandles_.push_back(&handles_[k]);
    }
    ~Lane() { curl_multi_cleanup(multi_); }

    void Run() {
        for (;;) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            ReadEndedTransfers();
            TakeRows();
            const Clock::time_point wake = StartAttempts();
            if (jobs_.empty()) {
                if (downloader_.Stopped()) rows_.Clear();  // no row begins after a stop
                if (rows_.Leave()) return;
            }
            // Transfers just added make libcurl's own time-out zero: the wait ends at once.
            const auto sleep = std::clamp(
                std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()),
                std::chrono::milliseconds(0), kLongestSleep);
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(sleep.count()), nullptr);
        }
    }

  private:
    struct Entry {
        std::unique_ptr<Job> job;
        ReusableCurlHandle* handle = nullptr;  // while its transfer runs
    };

    // New rows while there is room, and none is held at the pacer: a row taken would only wait.
    void TakeRows() {
        while (jobs_.size() < most_ && !downloader_.Stopped() && !downloader_.PacingPaused() &&
               std::none_of(jobs_.begin(), jobs_.end(),
                            [](const Entry& entry) { return entry.job->place.held; })) {
            const std::optional<int> rowIndex = rows_.Next();
            if (!rowIndex) return;
            std::unique_ptr<Job> job = downloader_.BeginJob(*rowIndex);
            job->place.wake = &wake_;
            if (downloader_.NextAttempt(*job)) jobs_.push_back({std::move(job)});
        }
    }

    // Starts the attempts of rows whose wait is over; returns when the next wait ends.
    Clock::time_point StartAttempts() {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + kLongestSleep;
        for (auto entry = jobs_.begin(); entry != jobs_.end();) {
            Job& job = *entry->job;
            if (entry->handle != nullptr) {
                ++entry;
                continue;
            }
            if (job.notBefore > now && !downloader_.Stopped()) {
                wake = std::min(wake, job.notBefore);
                ++entry;
                continue;
            }
            ReusableCurlHandle* handle = freeHandles_.back();
            CURL* easy = handle->Ready();
            switch (downloader_.StartAttempt(job, easy)) {
                case ChapterDownloader::AttemptStart::kEnded:
                    entry = jobs_.erase(entry);
                    continue;
                case ChapterDownloader::AttemptStart::kHeld:
                    ++entry;
                    continue;
                case ChapterDownloader::AttemptStart::kStarted:
                    break;
            }
            if (!job.request->Ready() || multi_ == nullptr) {
                // Nothing to send, or no means to (libcurl out of memory): the attempt ends at
                // once, as a failed fetch.
                entry =
                    Ended(entry, job.request->Ready() ? CURLE_OUT_OF_MEMORY : CURLE_URL_MALFORMAT);
                continue;
            }
            freeHandles_.pop_back();
            entry->handle = handle;
            curl_easy_setopt(easy, CURLOPT_PRIVATE, &*entry);
            curl_multi_add_handle(multi_, easy);
            ++entry;
        }
        return wake;
    }

    void ReadEndedTransfers() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Entry* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi_, message->easy_handle);
            freeHandles_.push_back(done->handle);
            done->handle = nullptr;
            const auto entry = std::find_if(jobs_.begin(), jobs_.end(),
                                            [done](const Entry& e) { return &e == done; });
            Ended(entry, result);
        }
    }

    // The attempt of `entry` ended with `result`: the row goes on to its next attempt, or leaves.
    std::list<Entry>::iterator Ended(std::list<Entry>::iterator entry, CURLcode result) {
        Job& job = *entry->job;
        if (downloader_.FinishAttempt(job, result) || !downloader_.NextAttempt(job)) {
            return jobs_.erase(entry);
        }
        return std::next(entry);
    }

    ChapterDownloader& downloader_;
    RowQueue& rows_;
    const size_t most_;
    CURLM* const multi_;
    std::vector<ReusableCurlHandle> handles_;
    std::vector<ReusableCurlHandle*> freeHandles_;
    std::list<Entry> jobs_;  // rows begun and not ended, in the order they were taken
    // Ends the lane's sleep when the site's pacer has a turn for one of its held rows.
    const std::function<void()> wake_;
};

}  // namespace

void RunLane(ChapterDownloader& downloader, RowQueue& rows, int transfers) {
    Lane(downloader, rows, transfers).Run();
}

}  // namespace lorvane
