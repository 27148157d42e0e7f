#include "core/log/log.h"

#include <atomic>
#include <memory>

namespace lorvane {
namespace {

// Replaced only while no thread logs (at start-up), read by every thread that logs.
std::shared_ptr<const LogSink> installedSink;
std::atomic<bool> enabled{false};

}  // namespace

void SetLogSink(LogSink sink) {
    enabled = false;
    installedSink = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    enabled = installedSink != nullptr;
}

bool LogEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

void WriteLog(std::string_view area, std::string_view message) {
    if (const std::shared_ptr<const LogSink> sink = installedSink) (*sink)(area, message);
}

}  // namespace lorvane
