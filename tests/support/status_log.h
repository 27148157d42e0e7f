// Every status each row of a chapter table showed, in order, in the words the window shows.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/chapters/chapter_table.h"
#include "core/download/download_texts.h"

namespace lorvane::testing {

// Each worker writes its own row, so every row's order is exact.
class StatusLog {
  public:
    explicit StatusLog(ChapterTable& table) : table_(table) {
        table.SetRowChanged([this](int row) {
            const ChapterRow changed = table_.Row(row);
            const std::string status = StatusText(changed.status, changed.attempt);
            std::lock_guard lock(mutex_);
            auto& history = histories_[row];
            if (history.empty() || history.back() != status) history.push_back(status);
        });
    }
    ~StatusLog() { table_.SetRowChanged({}); }
    std::vector<std::string> Of(int row) {
        std::lock_guard lock(mutex_);
        return histories_[row];
    }

  private:
    ChapterTable& table_;
    std::mutex mutex_;
    std::map<int, std::vector<std::string>> histories_;
};

}  // namespace lorvane::testing
